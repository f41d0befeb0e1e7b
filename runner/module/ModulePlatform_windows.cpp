#include "ModulePlatform.h"

// Windows: DLLs only, in the Windows hosts.

bool runsLinuxLibraries()
{
    return false;
}

QLatin1StringView whatThisBenchRuns()
{
    return QLatin1StringView("this bench runs 32- and 64-bit Windows DLLs");
}
