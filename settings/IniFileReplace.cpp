/*
 * Saves an INI file through QSaveFile, so that target changes only when commit() succeeds.
 */
#include "IniFileReplace.h"

#include <QSaveFile>

// The result is false in every case, which lets a caller report a failure and return it in one
// statement.
bool setIniFileError(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool replaceIniFile(const QString &target, const QString &path, const IniFile &ini, QString *error)
{
    QSaveFile file(target);
    // Without the fallback, open() fails when no temporary file can be created, instead of writing
    // straight into target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return setIniFileError(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = ini.serialize();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return setIniFileError(error, QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    if (!file.commit())
        return setIniFileError(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return true;
}
