/*
 * Registers Tahoma font files for this process when the system's font list has no such family. The
 * font database needs the application object, so call it after that is made.
 */
#include "Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

void useTahomaWhereAvailable()
{
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    // Debian's fonts-wine ships metric-compatible Tahoma files outside the
    // fontconfig paths.
    const QStringList candidates = {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                                    QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};
    for (const QString &file : candidates) {
        if (QFileInfo::exists(file))
            QFontDatabase::addApplicationFont(file);
    }
}
