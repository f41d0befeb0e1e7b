/*
 * Words a signal number from a small fixed table, and falls back to the bare number, or to an
 * empty string, for one the table lacks.
 */
#include "SignalText.h"

// Windows: only the C library's few signals, and the console's control
// events that stand for them (Cancellation_windows.cpp).

#include <csignal>

namespace {

struct Named {
    int signal;
    const char *abbreviation;
    const char *description;
};

// The abbreviations hold their SIG prefix already, so the two functions below use them as they
// stand.
constexpr Named kSignals[] = {
    {SIGINT, "SIGINT", "Ctrl+C"},         {SIGBREAK, "SIGBREAK", "Ctrl+Break"},
    {SIGTERM, "SIGTERM", "Terminated"},   {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGILL, "SIGILL", "Illegal instruction"}, {SIGFPE, "SIGFPE", "Floating point exception"},
    {SIGABRT, "SIGABRT", "Aborted"},
};

const Named *named(int signal)
{
    for (const Named &one : kSignals) {
        if (one.signal == signal)
            return &one;
    }
    // Null tells both callers that the number has no entry; they must check it before reading a
    // field.
    return nullptr;
}

} // namespace

QString signalText(int signal)
{
    const Named *one = named(signal);
    if (!one)
        return QStringLiteral("signal %1").arg(signal);
    return QStringLiteral("signal %1 (%2, %3)")
        .arg(signal)
        .arg(QLatin1String(one->abbreviation), QLatin1String(one->description));
}

QString signalAbbreviation(int signal)
{
    const Named *one = named(signal);
    return one ? QString(QLatin1String(one->abbreviation)) : QString();
}
