#include "WindowsModulePath.h"

// Windows: the host's paths are this system's own.

#include <QDir>

QString localPathOfWindowsModule(const QString &hostPath)
{
    const bool absolute = hostPath.size() > 2 && hostPath.at(0).isLetter() && hostPath.at(1) == u':'
        && (hostPath.at(2) == u'\\' || hostPath.at(2) == u'/');
    return absolute ? QDir::fromNativeSeparators(hostPath) : QString();
}
