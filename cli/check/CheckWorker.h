#pragma once

// Checks run in worker processes: the same executable, started as
// `itembench check --worker NAME --timeout S --more-on-input -- LIBRARY`, which
// prints the check's result as one JSON line, then runs each further check
// named on its standard input, one name a line, until that ends; a line
// checkWorkerLibraryLine() gives turns the checks after it to another
// library, whose checks then share nothing with those before but the
// process. A crash of
// the checking code then ends the check running alone. What a check leaves
// in the worker (crash notes, adopted orphans, host failures) is taken with
// its result, so checks of a library share a worker; and a host a check
// leaves as good as fresh goes to the next check (KeptHost.h), but for the
// checks that need hosts of their own (CheckDefinition::freshHosts).

#include "CheckOptions.h"
#include "checks/Check.h"

#include <QStringList>

class QProcess;

// The worker's side: runs the check against the library and prints its
// result; with moreFromInput, then the checks named on standard input.
int runCheckWorker(const CheckDefinition &check, const CheckContext &context, bool moreFromInput = false);

// The arguments that start a worker for one check.
QStringList checkWorkerArguments(const QString &checkName, qint64 timeoutMs, const QString &library,
                                 const QStringList &workerOptions = {});
// What the options give every check's worker beyond the time limit: the
// inputs check's seed and number of records, and with --report the
// pictures of the item window and the folder for the inputs check's replays.
QStringList checkWorkerOptions(const CheckOptions &options);
// The line that turns a worker's next checks to library (absolute).
QByteArray checkWorkerLibraryLine(const QString &library);
// The result a worker reported on one line.
CheckResult checkWorkerResult(const QByteArray &line);
// The result of the check a worker was running when it ended without
// reporting it.
CheckResult checkWorkerEnded(const QProcess &process);
