#include "WorkerLifetime.h"

// Linux: the kernel sends the worker SIGTERM when its parent is gone.

#include <csignal>

#include <sys/prctl.h>

void endWorkerWithThisProcess(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}
