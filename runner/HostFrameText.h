#pragma once

// One line for each frame of the item host protocol, as a person following
// a session reads it: the message's name and its fields as name=value.
// Texts are quoted and cut to a readable length; nothing is worded for an
// interface, so that any of them can show it as it is.

#include "HostProtocol.h"

#include <QString>

namespace ihp {

QString frameText(const HostMessage &message);
QString frameText(const ParentMessage &message);

} // namespace ihp
