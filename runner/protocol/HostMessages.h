#pragma once

// The values the item host protocol carries, in C++: what the parent asks a
// host to show, and what a host reports back about loading, its process
// and a crash. HostProtocol.h reads and writes them as frames; the parent's
// side of a host (ItemHostSession.h) hands them to its callers.

#include "RunValues.h"
#include "item_module_api.h"
#include "item_host_protocol.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The arguments of IHP_CALL_PrepareAndShowModal: the flat record's values
// and how to answer the window.
struct ShowModalArgs {
    std::int32_t ID = 0;
    std::int32_t MyTestType = 0;
    QString Text;
    QString TestImageFN;
    QString TestSoundFN;
    QString TestMovieFN;
    std::int32_t AnswersType = 0;
    std::int32_t WeightTest = 0;
    std::int32_t SecondsTO = 0;
    QString MyScript; // already widened from the system's code page
    std::int32_t iidw1 = 0;
    std::int32_t iidw2 = 0;
    std::uint32_t answer = IHP_ANSWER_PERSON; // IHP_ANSWER_...
    std::uint32_t answerAfterMs = 0;
    std::uint64_t parentWindowId = 0;
    // Set: a picture of the item window is taken this long after it was
    // shown, before the scripted answer (TAKE_PICTURE, sent ahead of the call).
    std::optional<std::uint32_t> pictureAfterMs;
    // A picture of the window as it ended, as well (a host of protocol
    // version 3 on; see IHP_PICTURE_AT_END).
    bool pictureAtEnd = false;
    // Steps that drive the window in place of the scripted answer (STEPS,
    // sent ahead of the call; a host of protocol version 5 on).
    QStringList steps;
    // With steps: the pause before each, on the display (SHOW_STEPS; a
    // host of protocol version 6 on). 0: none.
    std::uint32_t stepPauseMs = 0;
};

// What LOAD found.
struct LoadReply {
    std::uint32_t status = IHP_LOAD_FAILED; // IHP_LOAD_...
    QString reason;
    QStringList missingEntryPoints;
    QStringList otherExports;
};

// What the host's process looked like when asked (QUERY).
struct HostState {
    std::uint64_t residentBytes = 0;
    std::uint32_t visibleTopLevelWindows = 0;
    std::uint32_t topLevelWindows = 0;
};

// One frame of a crash's stack, as the parent names it once the host is
// gone (StackSymbolizer.h).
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

// The module's file name from a Linux or a Windows path.
QString moduleFileName(const QString &path);

// Where a module crashed, as its host caught it (a CRASH frame); frames
// are symbolized on this side once the host is gone.
struct HostCrash {
    std::uint32_t code = 0;   // signal number or exception code
    std::uint32_t detail = 0; // si_code, or an access violation's kind (0 read, 1 write, 8 execute)
    std::optional<std::uint64_t> faultAddress;
    std::vector<std::uint64_t> addresses; // the faulting instruction first
    QByteArray moduleMap;                 // as /proc/PID/maps
    QList<StackFrame> frames;             // addresses, symbolized
};

// The entry point a call is, "PrepareAndShowModal" and so on; empty for
// loading, releasing and no call, which each interface names itself.
QString entryPointName(int ihpCall);
