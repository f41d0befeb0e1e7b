/*
 * Answers for a system where elfKind refuses every ELF file and a 64-bit DLL is the one kind that
 * the process loads itself.
 */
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

HostKind inProcessKind()
{
    return HostKind::Windows64;
}

QLatin1StringView whyOnlyInItsHost()
{
    return QLatin1StringView("a 32-bit DLL runs in its item host (item-host-32.exe), never in this 64-bit "
                             "program: --in-process takes 64-bit DLLs");
}
