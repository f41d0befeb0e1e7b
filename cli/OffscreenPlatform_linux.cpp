/*
 * Reads and sets the environment variables by which Qt picks its platform and its runtime folder.
 * The two functions that set them must run before the application object is created and before a
 * host is started, since both take the environment as they find it then.
 */
#include "OffscreenPlatform.h"

// Linux: X11 or Wayland, or none (a CI job, ssh); Qt wants a runtime folder.

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

void useOffscreenPlatformWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

bool hasDisplay()
{
    // A platform without a screen outweighs a display: with DISPLAY set and "offscreen" forced,
    // the answer is no. Comparing the start also covers names followed by options.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString noDisplayText(const QString &why)
{
    return QStringLiteral("%1, and there is no display (DISPLAY and WAYLAND_DISPLAY are unset, or QT_QPA_PLATFORM is "
                          "offscreen): run it in a desktop session")
        .arg(why);
}

void provideRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // Qt's own fallback, owned by this user and private to it.
    const QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/runtime-")
                                                + QString::fromLocal8Bit(qgetenv("USER").isEmpty()
                                                                             ? QByteArray::number(getuid())
                                                                             : qgetenv("USER")));
    // The result is not looked at, as the folder may exist already; the test below decides. lstat
    // does not follow a link, so a link, another user's folder or wider permissions leave the
    // variable unset.
    mkdir(folder.constData(), 0700);
    struct stat info;
    if (lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()
        && (info.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", folder);
}
