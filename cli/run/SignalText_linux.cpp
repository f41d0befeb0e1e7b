/*
 * Words a signal number through glibc's sigabbrev_np and sigdescr_np, taking a null abbreviation
 * as the sign of a number without a name.
 */
#include "SignalText.h"

// Linux: glibc's names and English descriptions, whatever the locale.

#include <cstring>

QString signalText(int signal)
{
    // glibc leaves out the prefix, so 11 comes back as SEGV and SIG is put before it.
    const char *abbreviation = sigabbrev_np(signal);
    const char *description = sigdescr_np(signal);
    if (!abbreviation)
        return QStringLiteral("signal %1").arg(signal);
    return QStringLiteral("signal %1 (SIG%2, %3)")
        .arg(signal)
        .arg(QLatin1String(abbreviation), QString::fromUtf8(description));
}

QString signalAbbreviation(int signal)
{
    const char *abbreviation = sigabbrev_np(signal);
    return abbreviation ? QStringLiteral("SIG") + QLatin1String(abbreviation) : QString();
}
