/*
 * Words a host failure for the user in Russian: a one-sentence summary chosen by the kind of
 * failure, a question for a module that does not answer, and a multi-line crash report. The
 * summary names the call under way unless the process never started, and for a signal it adds the
 * top stack frame when a crash report arrived. The functions only format what HostFailure already
 * holds.
 */
#include "HostFailureText.h"

#include <string.h>

QString signalName(int signal)
{
    // sigabbrev_np gives the name without its prefix, "SEGV" for SIGSEGV, and null for a number it
    // has no name for, such as a real-time signal; then the number itself is shown.
    if (const char *abbreviation = sigabbrev_np(signal))
        return QStringLiteral("SIG") + QLatin1String(abbreviation);
    return QStringLiteral("сигнал %1").arg(signal);
}

QString hostFailureText(const QString &library, const HostFailure &failure)
{
    const QString call = hostCallName(failure.call);
    using Kind = HostFailure::Kind;
    switch (failure.kind) {
    case Kind::Signal: {
        // The frame list can be empty even when a crash report exists, so both are tested;
        // otherwise the sentence simply ends after the call.
        const QString place = failure.crash && !failure.crash->frames.isEmpty()
            ? QStringLiteral("; место: ") + failure.crash->frames.first().text()
            : QString();
        // Each arg call fills the lowest markers still left, so the order counts: the two strings
        // take %1 and %2, the number %3, the last pair %4 and %5.
        return QStringLiteral("Модуль %1 аварийно завершён сигналом %2 (%3); вызов: %4%5.")
            .arg(library, signalName(failure.signal))
            .arg(failure.signal)
            .arg(call, place);
    }
    case Kind::Exited:
        return QStringLiteral("Модуль %1 завершил свой процесс: exit(%2); вызов: %3.")
            .arg(library)
            .arg(failure.exitCode)
            .arg(call);
    case Kind::Vanished:
        return QStringLiteral("Процесс модуля %1 исчез без ответа; вызов: %2.").arg(library, call);
    case Kind::Fault: {
        // A non-zero code is printed as at least eight hex digits, so 5 becomes 0x00000005. A zero
        // code is worded as a C++ exception, and an empty detail then means its type is unknown.
        QString what;
        if (failure.code != 0)
            what = QStringLiteral("%1 (код 0x%2)").arg(failure.detail).arg(failure.code, 8, 16, QLatin1Char('0'));
        else if (failure.detail.isEmpty())
            what = QStringLiteral("исключение C++ неизвестного типа");
        else
            what = QStringLiteral("исключение C++: %1").arg(failure.detail);
        return QStringLiteral("Сбой в модуле %1: %2; вызов: %3.").arg(library, what, call);
    }
    case Kind::NotResponding:
        return QStringLiteral("Модуль %1 не отвечал и остановлен; вызов: %2.").arg(library, call);
    case Kind::TimedOut:
        return QStringLiteral("Модуль %1 не уложился в отведённое время и остановлен; вызов: %2.")
            .arg(library, call);
    case Kind::ProtocolError:
        return QStringLiteral("Процесс модуля %1 нарушил протокол обмена (%2); вызов: %3.")
            .arg(library, failure.detail, call);
    case Kind::StartFailed:
        return QStringLiteral("Не удалось запустить процесс для модуля %1: %2.").arg(library, failure.detail);
    case Kind::StartTimedOut:
        // Milliseconds are shown as seconds with a fraction: 2500 gives 2.5.
        return QStringLiteral("Процесс для модуля %1 не запустился за %2 с и остановлен.")
            .arg(library)
            .arg(double(failure.limitMs) / 1000.0);
    case Kind::None:
        break;
    }
    // Reached for None: no failure, so no text.
    return QString();
}

QString notRespondingQuestion(const QString &library, int ihpCall)
{
    return QStringLiteral("Модуль %1 не отвечает; вызов: %2.\nЗавершить его или подождать ещё?")
        .arg(library, hostCallName(ihpCall));
}

QString hostCrashDetails(const HostFailure &failure)
{
    if (!failure.crash)
        return QString();
    const HostCrash &crash = *failure.crash;
    QStringList lines;
    // Tests whether an address was reported, not its value, so a fault at address zero is still
    // printed as 0x0.
    if (crash.faultAddress)
        lines << QStringLiteral("Адрес сбоя: 0x%1").arg(*crash.faultAddress, 0, 16);
    if (!crash.frames.isEmpty()) {
        lines << QStringLiteral("Стек вызовов упавшего потока:");
        // Numbering starts at 0, the frame where the fault happened; higher numbers are its
        // callers.
        for (qsizetype i = 0; i < crash.frames.size(); ++i)
            lines << QStringLiteral("#%1 %2").arg(i).arg(crash.frames[i].text());
    }
    return lines.join(QLatin1Char('\n'));
}
