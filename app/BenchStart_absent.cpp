#include "BenchStart.h"

// A build without the bench window (Windows, until bench/ builds there):
// the commands work, the window is not there to open.

#include "ConsoleOutput.h"
#include "ExitCodes.h"

#include <QString>

int runBench(int, char **)
{
    writeErrorLine(QStringLiteral("itembench: "),
                   QStringLiteral("this build has no bench window; itembench run and itembench check "
                                  "work (see itembench --help)"));
    return ExitUsage;
}
