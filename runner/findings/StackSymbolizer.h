#pragma once

// Code addresses of a process that is gone, put in terms an author can
// act on: the module and offset, and where the module's symbols and debug
// information say so, the function and the source line. The process's
// module map (as /proc/PID/maps) says where each module was loaded; the
// files are read from disk.

#include "HostMessages.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

// The first address is where the fault happened; the others are return
// addresses, looked up one byte back so a call at a function's end is
// named by the function that made it. Frames of Windows modules are named
// from their DLL's debug information where it can be read
// (WindowsFrameNames.h).
QList<StackFrame> symbolizeStack(const std::vector<std::uint64_t> &addresses, const QByteArray &moduleMap);

// Symbols are looked up on this machine only, unless ITEMBENCH_DEBUGINFOD=1
// asks for the debuginfod servers that DEBUGINFOD_URLS names: a crash
// report that waits on the network (a server that does not answer is waited
// for up to 90 s, for each library without local debug information) is
// worse than one without the names of system libraries. Takes
// DEBUGINFOD_URLS out of this process's environment, which its helpers
// inherit; call at the start, before any thread.
void keepSymbolLookupLocal();
