#pragma once

// What the tests of the settings file on disk share: files read and written
// plainly, beside the codec's own reading and writing.
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything in the folder, hidden files included, so a leftover temporary
// file of the atomic write shows up.
inline QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

inline IniFile sampleSettings()
{
    IniFile ini;
    ini.writeInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 5);
    ini.writeString(QStringLiteral("LEText"), QStringLiteral("Text"), QStringLiteral("Привет"));
    return ini;
}
