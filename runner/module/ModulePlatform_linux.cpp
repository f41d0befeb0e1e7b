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

HostKind inProcessKind()
{
    return HostKind::Linux;
}

QLatin1StringView whyOnlyInItsHost()
{
    return QLatin1StringView("a Windows DLL runs in its item host under Wine, never --in-process");
}
