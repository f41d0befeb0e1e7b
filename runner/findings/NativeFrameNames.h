#pragma once

// Naming the frames of the platform's own modules (a Linux host's ELF
// libraries); the Windows modules' are named by WindowsFrameNames.

#include "HostMessages.h"

#include <QByteArray>
#include <QList>

// Fills function and source place of frames whose module is known, from
// the module map the frames were found in.
void nameNativeFrames(QList<StackFrame> &frames, const QByteArray &moduleMap);
