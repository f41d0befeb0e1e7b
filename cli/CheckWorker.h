#pragma once

// Each check runs in a worker process of its own: the same executable,
// started as `itembench check --worker NAME --timeout S -- LIBRARY`, which
// prints the check's result as one JSON line. A crash of the checking code
// then ends that check alone.

#include "CheckOptions.h"
#include "checks/Check.h"

#include <QStringList>

class QProcess;

// The worker's side: runs one check against the library and prints its result.
int runCheckWorker(const CheckDefinition &check, const CheckContext &context);

// The arguments that start a worker for one check.
QStringList checkWorkerArguments(const QString &checkName, qint64 timeoutMs, const QString &library,
                                 const QStringList &workerOptions = {});
// What the options give every check's worker beyond the time limit: the
// inputs check's seed and number of records.
QStringList checkWorkerOptions(const CheckOptions &options);
// What a finished worker process reported.
CheckResult checkWorkerResult(QProcess &process);
