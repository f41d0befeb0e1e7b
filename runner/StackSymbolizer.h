#pragma once

// Code addresses of a process that is gone, put in terms an author can
// act on: the module and offset, and where the module's symbols and debug
// information say so, the function and the source line. The process's
// module map (as /proc/PID/maps) says where each module was loaded; the
// files are read from disk.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

struct StackFrame {
    std::uint64_t address = 0;
    QString module;               // the file's path as the map names it; empty: in no module
    std::uint64_t moduleOffset = 0; // from where the module was loaded
    QString function;             // demangled; empty when unknown
    std::uint64_t functionOffset = 0;
    QString file;                 // empty without line information
    int line = 0;

    // "libx.so+0x11a9", or the bare address outside every module.
    QString place() const;
    // "crash_here (libx.so+0x11a9) /src/x.c:12", leaving out what is unknown.
    QString text() const;
};

// The first address is where the fault happened; the others are return
// addresses, looked up one byte back so a call at a function's end is
// named by the function that made it. Frames of Windows modules are named
// from their DLL's debug information where it can be read
// (WindowsFrameNames.h).
QList<StackFrame> symbolizeStack(const std::vector<std::uint64_t> &addresses, const QByteArray &moduleMap);

// The module's file name from a Linux or a Windows path.
QString moduleFileName(const QString &path);

// Symbols are looked up on this machine only, unless ITEMBENCH_DEBUGINFOD=1
// asks for the debuginfod servers that DEBUGINFOD_URLS names: a crash
// report that waits on the network (a server that does not answer is waited
// for up to 90 s, for each library without local debug information) is
// worse than one without the names of system libraries. Takes
// DEBUGINFOD_URLS out of this process's environment, which its helpers
// inherit; call at the start, before any thread.
void keepSymbolLookupLocal();
