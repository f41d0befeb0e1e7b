#pragma once

#include "IsolatedRun.h"
#include "RunOptions.h"

#include <QString>
#include <QStringList>

// What one run comes to for a script: its exit status, a status word for
// JSON and JUnit, and the lines that explain a non-zero status.
struct RunVerdict {
    int exitCode = 0;     // ExitCode
    QString status;       // passed, not-loadable, missing-entry-points, crashed, hung, contract
    QString failingCall;  // where it went wrong; empty when it passed
    QStringList messages; // one line each, without the program name
    QStringList backtrace; // a crash's frames, one a line ("#0 f (libx.so+0x11a9) x.c:12")
};

// limit: the run's call limit, to name it in the message. A text that is
// not well-formed UTF-16 is a finding unless the inputs held one
// (sentLoneSurrogate): a module may give back what it was given.
// validStartSent: the lesson start as sent, when it was a valid date and
// time; PrepareStartT returns 0 for it.
RunVerdict judgeRun(const IsolatedRunOutcome &outcome, const QString &library, const RunLimit &limit,
                    bool sentLoneSurrogate = false, const QString &validStartSent = QString());

// Adds a finding: the first one sets the exit status, the status word and
// the failing call.
void failVerdict(RunVerdict &verdict, int exitCode, const char *status, const QString &call, const QString &message);

// "sleep 300 (pid 4242), sh -c … (pid 4243)": at most `shown` named, the
// rest counted; and "1 process", "3 processes".
QString processListText(const QList<LeftoverProcess> &processes, int shown = 10);
QString processCount(qsizetype count);

// "PrepareAndShowModal", "loading the library", ...
QString callName(int ihpCall);
// Why a text that the source returns may arrive null: what to add to such
// a finding, in parentheses.
QString nullTextCause();
