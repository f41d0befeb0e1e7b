/*
 * Gives a session a callback that writes each trace event to standard error as one line, made of
 * the time, the label and a word for the kind of event.
 */
#include "VerboseTrace.h"

#include "ConsoleOutput.h"

#include <QTime>

namespace {

QString kindText(HostTraceKind kind)
{
    switch (kind) {
    case HostTraceKind::Started:
        return QStringLiteral("host started: ");
    case HostTraceKind::Sent:
        return QStringLiteral("to host: ");
    case HostTraceKind::Received:
        return QStringLiteral("from host: ");
    case HostTraceKind::Output:
        return QStringLiteral("output: ");
    case HostTraceKind::Ended:
        return QStringLiteral("host ended: ");
    }
    return QString();
}

} // namespace

std::function<void(HostTraceKind, const QString &)> verboseTrace(const QString &label)
{
    const QString labelText = label.isEmpty() ? QString() : label + QStringLiteral(": ");
    // The label is captured by value because the callback outlives this call; the time is read at
    // each event, not when the callback is made.
    return [labelText](HostTraceKind kind, const QString &text) {
        const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        writeErrorLine(QStringLiteral("itembench: [%1] ").arg(now), labelText + kindText(kind) + text);
    };
}
