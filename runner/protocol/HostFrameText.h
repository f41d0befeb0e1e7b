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
// How the item window is to be answered, and how it was: "ok", "dont-know",
// ... as --answer names them; "pressed", "key", ...
QString answerName(std::uint32_t answer);
QString answeredName(std::uint32_t outcome);
// "done", "failed", "timed-out", ... for IHP_STEP_...
QString stepOutcomeName(std::uint32_t outcome);

} // namespace ihp
