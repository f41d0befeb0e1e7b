/*
 * Looks for the module's library at fixed places relative to the running executable, not the
 * current directory, and returns the first that is a file, or an empty string.
 */
#include "BuiltInModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString builtInModulePath(QStringList *searched)
{
    const QDir executableDir(QCoreApplication::applicationDirPath());
    // Beside the executable, where the build tree puts it, then the
    // private library folders of an installation.
    QStringList candidates = {
        QStringLiteral("libitem_module.so"),
        QStringLiteral("item_module/libitem_module.so"),
        QStringLiteral("../lib/itembench/libitem_module.so"),
    };
#ifdef ITEMBENCH_LIBRARY_ARCHITECTURE
    candidates << QStringLiteral("../lib/" ITEMBENCH_LIBRARY_ARCHITECTURE "/itembench/libitem_module.so");
#endif
    for (const QString &candidate : candidates) {
        // cleanPath folds the ".." away: from /usr/bin the third candidate becomes
        // /usr/lib/itembench/libitem_module.so.
        const QString path = QDir::cleanPath(executableDir.absoluteFilePath(candidate));
        if (searched)
            *searched << path;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}
