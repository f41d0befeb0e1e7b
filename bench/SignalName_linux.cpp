// Signal names on Linux: the C library's.
#include "HostFailureText.h"

#include <string.h>

QString signalName(int signal)
{
    if (const char *abbreviation = sigabbrev_np(signal))
        return QStringLiteral("SIG") + QLatin1String(abbreviation);
    return QStringLiteral("сигнал %1").arg(signal);
}
