/*
 * Decides where the bench keeps its settings and words the messages about that file. The file
 * beside the executable is the first choice; its name also serves in the user's folder when the
 * program's folder cannot be written. The messages show absolute paths with the platform's
 * separators.
 */
#include "SettingsPath.h"

#include <QDir>
#include "IniFile.h"

#include <QFileInfo>

QString settingsPathForExecutable(const QString &executablePath)
{
    const QFileInfo executable(executablePath);
    const QString folder = executable.absolutePath();
    const QString name = executable.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden file's name, not an extension.
    QString base = dot > 0 ? name.left(dot) : name;
    // itembenchw.exe is itembench.exe without a console (the Start menu's):
    // one bench, one settings file.
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // The "w" goes only when the program without it is really there: itembenchw.exe beside
    // itembench.exe gives itembench.ini, but alone it gives itembenchw.ini. The size check keeps a
    // program named just "w" from ending with an empty base.
    if (base.size() > 1 && base.endsWith(QLatin1Char('w'))
        && QFileInfo(QDir(folder).filePath(base.chopped(1) + extension)).isFile())
        base.chop(1);
    return QDir(folder).filePath(base + QStringLiteral(".ini"));
}

QString settingsFailureMessage(const QString &operation, const QString &path)
{
    const QFileInfo file(path);
    const QString fullPath = QDir::toNativeSeparators(file.absoluteFilePath());
    // The root folder already ends with its separator.
    QString folder = file.absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    folder = QDir::toNativeSeparators(folder);
    return QStringLiteral("Ошибка ") + operation + QLatin1Char('(') + fullPath
        + QStringLiteral("). Проверьте доступность папки ") + folder;
}

QString settingsNotSavedMessage(const QString &path)
{
    return QStringLiteral("Настройки не сохранены: файл настроек ")
        + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())
        + QStringLiteral(" не удалось прочитать при запуске, поэтому он оставлен как был.");
}

SettingsLocation settingsLocationForExecutable(const QString &executablePath, const QString &userFolder)
{
    const QString beside = settingsPathForExecutable(executablePath);
    // Without a user folder there is nowhere else to go, so the file beside the executable is used
    // even if its folder is closed to writing.
    if (userFolder.isEmpty() || iniFileFolderWritable(beside))
        return {beside, {}, {}};
    const QString inUserFolder = QDir(userFolder).filePath(QFileInfo(beside).fileName());
    const QString notice = QStringLiteral("Папка программы %1 закрыта для записи, поэтому настройки хранятся в %2")
                               .arg(QDir::toNativeSeparators(QFileInfo(beside).absolutePath()),
                                    QDir::toNativeSeparators(inUserFolder));
    // A filled seedPath also tells SaveMyParam that the settings live in the user's folder, which
    // it then creates before writing.
    return {inUserFolder, beside, notice};
}
