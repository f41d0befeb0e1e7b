#pragma once

// A check's worker processes end with the check process, also when it is
// killed: each then ends its hosts and itself as on a termination request.

#include <QProcess>

// Before process.start().
void endWorkerWithThisProcess(QProcess &process);
