#include "ProgramStart.h"

// Linux: the item host is this program with a host command line, and a
// window needs an X11 or Wayland display, or a platform chosen by the user.

#include "LinuxItemHost.h"

#include <QByteArray>

bool runAsItemHost(int argc, char **argv, int *exitStatus)
{
    if (!isItemHostCommandLine(argc, argv))
        return false;
    *exitStatus = runLinuxItemHost(argc, argv);
    return true;
}

bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
