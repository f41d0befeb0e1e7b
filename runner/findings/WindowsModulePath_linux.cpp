#include "WindowsModulePath.h"

// Linux: the host ran under Wine, whose drive Z: is the root.

#include "WindowsFrameNames.h"

QString localPathOfWindowsModule(const QString &hostPath)
{
    return hostPathOfWinePath(hostPath);
}
