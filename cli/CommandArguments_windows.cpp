#include "CommandArguments.h"

// Windows: argv is in the ANSI code page, which holds no Cyrillic on a
// Western system (and no Chinese on a Russian one); the command line
// itself is UTF-16 and holds every name.

#include <windows.h>
#include <shellapi.h>

QStringList commandArguments(int, char **)
{
    QStringList arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments << QString::fromWCharArray(split[i]);
    LocalFree(split);
    return arguments;
}
