#pragma once

#include "IsolatedRun.h"
#include "TestRecords.h"

#include <optional>

// One item through the bench's in-built module in this process, answered
// like a host answers: the same outcome as runIsolated, so the command
// reports both alike. A call that runs past timeoutMs (0: never) has its
// window closed and the run counts as timed out; nothing in-process can
// end a module that stops responding. pictureAfterMs set: the item window's
// picture is taken as a host takes it; steps drive the window as a host's do.
IsolatedRunOutcome runBuiltIn(const TRecTest &r, const TMyStartRecord &sr, std::uint32_t answer,
                              std::uint32_t answerAfterMs, qint64 timeoutMs,
                              std::optional<std::uint32_t> pictureAfterMs = std::nullopt,
                              const QStringList &steps = {});

// The same with LIBRARY loaded into this process (run --in-process): a
// debugger on this process stops in the module, and a crash ends the
// process. The library is released after the run.
IsolatedRunOutcome runLibraryInProcess(const QString &library, const TRecTest &r, const TMyStartRecord &sr,
                                       std::uint32_t answer, std::uint32_t answerAfterMs, qint64 timeoutMs,
                                       std::optional<std::uint32_t> pictureAfterMs = std::nullopt,
                              const QStringList &steps = {});
