#include "ModulePlatform.h"

// Linux: its own libraries in the Linux host, DLLs under Wine.

bool runsLinuxLibraries()
{
    return true;
}

QLatin1StringView whatThisBenchRuns()
{
    return QLatin1StringView("this bench runs x86-64 Linux libraries and 32- and 64-bit Windows DLLs");
}
