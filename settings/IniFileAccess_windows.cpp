// Reading and writing a settings file on Windows, where a settings file has
// no FIFO or device to be mistaken for: what Qt says of the file decides.
#include "IniFile.h"
#include "IniFileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

bool readIniFile(const QString &path, IniFile &ini, QString *error)
{
    const QFileInfo info(path);
    if (info.isDir())
        return setIniFileError(error, QStringLiteral("Cannot read %1: it is a folder").arg(path));
    if (info.exists() && !info.isFile())
        return setIniFileError(error, QStringLiteral("Cannot read %1: not a regular file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return setIniFileError(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // One byte past the limit is enough to know the file is too large.
    const QByteArray bytes = file.read(kMaxIniFileSize + 1);
    if (bytes.size() > kMaxIniFileSize)
        return setIniFileError(error, QStringLiteral("Cannot read %1: larger than %2 bytes").arg(path).arg(kMaxIniFileSize));
    if (file.error() != QFileDevice::NoError)
        return setIniFileError(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    ini = IniFile::parse(bytes);
    return true;
}

bool writeIniFileAtomically(const QString &path, const IniFile &ini, QString *error)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return setIniFileError(error, QStringLiteral("Cannot write %1: folder %2 does not exist").arg(path, folder.filePath()));
    if (!folder.isDir())
        return setIniFileError(error, QStringLiteral("Cannot write %1: %2 is not a folder").arg(path, folder.filePath()));
    if (target.isDir())
        return setIniFileError(error, QStringLiteral("Cannot write %1: it is a folder").arg(path));
    if (target.exists() && !target.isWritable())
        return setIniFileError(error, QStringLiteral("Cannot write %1: the file is read-only").arg(path));

    return replaceIniFile(path, path, ini, error);
}

bool iniFileFolderWritable(const QString &path)
{
    // The temporary a save makes, made and removed at once.
    QTemporaryFile probe(QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("itembench-probe-XXXXXX.tmp")));
    return probe.open();
}
