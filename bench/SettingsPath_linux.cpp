// The Linux parts of finding the settings file.
#include "SettingsPath.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

QString userSettingsFolder()
{
    // Not the application's name: tests and the program share the folder's name.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("itembench"));
}

bool somethingAt(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}
