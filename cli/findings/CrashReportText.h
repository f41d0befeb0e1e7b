#pragma once

// Where a module crashed, in the command line's words: a phrase for the
// one-line finding, the backtrace one frame a line, and JSON.

#include "ItemHostSession.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// ", fault address 0x0, in crash_here (libx.so+0x11a9) /src/x.c:12"; empty
// without a crash report.
QString crashPlacePhrase(const std::optional<HostCrash> &crash);
// ", in crash_here (x.dll+0x164b) x.c:54" when the crash's first frame is
// named, for a Windows crash whose description already gives the place as
// module+offset; empty otherwise.
QString namedFramePhrase(const std::optional<HostCrash> &crash);
// "#0 crash_here (libx.so+0x11a9) /src/x.c:12", one a frame. The frames
// below the last one of library (the module's file), which are the item
// host's, its toolkit's and the C library's, are folded into one line
// ("… 19 frames of the item host"); without a frame of library, all are
// shown.
QStringList crashBacktraceLines(const std::optional<HostCrash> &crash, const QString &library);
// {"faultAddress": "0x0" | null, "place": ..., "backtrace": [...]}
QJsonObject crashJson(const HostCrash &crash);
