#pragma once

// Frames in Windows modules named from the DLL's own debug information:
// MinGW writes DWARF into a PE file, which elfutils does not read but
// llvm-symbolizer does. Without llvm-symbolizer, or for a DLL without debug
// information, the frames stay as module+offset.

#include "StackSymbolizer.h"

// Names the frames of frames whose module is a Windows path of a file this
// system reaches (WindowsModulePath.h); the first frame is the faulting
// instruction, the others return addresses, looked up one byte back.
void nameWindowsFrames(QList<StackFrame> &frames);

// "Z:\\home\\a\\x.dll" -> "/home/a/x.dll"; empty for any other drive and
// for a path that is no Windows path.
QString hostPathOfWinePath(const QString &path);
