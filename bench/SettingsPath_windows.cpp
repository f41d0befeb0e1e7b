// The Windows parts of finding the settings file.
#include "SettingsPath.h"

#include <QDir>

#include <windows.h>
#include <shlobj.h>

QString userSettingsFolder()
{
    // The roaming application data (%APPDATA%), where Windows programs keep
    // what follows a user from machine to machine.
    PWSTR roaming = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)))
        folder = QDir(QDir::fromNativeSeparators(QString::fromWCharArray(roaming))).filePath(QStringLiteral("itembench"));
    CoTaskMemFree(roaming);
    return folder;
}

bool somethingAt(const QString &path)
{
    // Windows has no FIFO or device files to stand in a settings file's place;
    // a link is a reparse point, which this sees too.
    return GetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()))
        != INVALID_FILE_ATTRIBUTES;
}
