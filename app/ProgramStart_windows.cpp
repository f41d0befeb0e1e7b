#include "ProgramStart.h"

// Windows: the hosts are item-host-32.exe and item-host-64.exe, and every
// session has a desktop.

bool runAsItemHost(int, char **, int *)
{
    return false;
}

bool displayAvailable()
{
    return true;
}
