/*
 * Puts a Qt message handler in front of the current one that drops a single warning, matched by
 * its exact text.
 */
#include "PlatformWarningFilter.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler passOn = nullptr;

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (passOn)
        passOn(type, context, message);
}

} // namespace

void filterPlatformWarnings()
{
    // Installing twice would make passOn point at filter itself, which would then call itself
    // without end.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    passOn = qInstallMessageHandler(filter);
}
