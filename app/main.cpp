// Program start: an item host (Linux), a command (cli/), or the application
// with the bench window as main window and the message loop until that
// window closes.
#include "BenchStart.h"
#include "CommandLine.h"
#include "ProgramStart.h"
#include "StackSymbolizer.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    keepSymbolLookupLocal();
    if (int hostStatus = 0; runAsItemHost(argc, argv, &hostStatus))
        return hostStatus;
    if (isCommandLine(argc, argv))
        return runCommandLine(argc, argv);

    // Without a display the toolkit would abort with a message of its own;
    // say plainly what is missing and how to get round it.
    if (!displayAvailable()) {
        std::fprintf(stderr, "itembench: no display found (DISPLAY is not set); "
                             "start it under a virtual display: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
    return runBench(argc, argv);
}
