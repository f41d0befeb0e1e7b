#pragma once

// A crash's backtrace among a check's notes: the heading that starts it,
// and the rule that a module which crashes the same way under several
// checks has that backtrace shown once, under the first check, and
// referred to from the others.

#include "CheckOutcome.h"

#include <QString>
#include <QStringList>

// "backtrace of the crash in GetMyQuestion:" followed by the frame lines;
// where names the call (" in GetMyQuestion"), or is empty.
QStringList backtraceNote(const QString &where, const QStringList &frameLines);

// Whether note is a line of a backtrace below its heading: a frame
// ("#0 f (libx.so+0x11a9) x.c:12") or the host's frames folded.
bool isBacktraceLine(const QString &note);

// Replaces each backtrace met under an earlier check (in the order of
// outcomes) by one line that names that check.
void showEachBacktraceOnce(QList<CheckOutcome> &outcomes);
