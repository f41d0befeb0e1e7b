#include "BuiltInModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString builtInModulePath(QStringList *searched)
{
    const QDir executableDir(QCoreApplication::applicationDirPath());
    // Beside the executable, where the build tree puts it, then the
    // private library folder of an installation.
    const QStringList candidates = {
        QStringLiteral("libitem_module.so"),
        QStringLiteral("item_module/libitem_module.so"),
        QStringLiteral(ITEMBENCH_PLUGIN_DIR_FROM_BINDIR "/libitem_module.so"),
    };
    for (const QString &candidate : candidates) {
        const QString path = QDir::cleanPath(executableDir.absoluteFilePath(candidate));
        if (searched)
            *searched << path;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}
