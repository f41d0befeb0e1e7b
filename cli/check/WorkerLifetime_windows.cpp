#include "WorkerLifetime.h"

// Windows: nothing yet. A worker whose check process was killed finishes
// its module (its hosts are in Job Objects of their own) and then ends on
// its closed output.

void endWorkerWithThisProcess(QProcess &)
{
}
