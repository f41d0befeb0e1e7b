#include "ConsolePlatform.h"

// Windows: the console is told that the text is UTF-8, so that Cyrillic
// names show whatever its code page was; a program started without
// standard output has no handle for it, and writing to it fails.

#include <cstring>

#include <windows.h>

bool keepStandardOutputDescriptor()
{
    SetConsoleOutputCP(CP_UTF8);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output == nullptr || output == INVALID_HANDLE_VALUE;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
