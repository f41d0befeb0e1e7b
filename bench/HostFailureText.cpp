/*
 * Turns the record of a failed item host into the Russian sentences shown to a person. The centre
 * is hostFailureText, which picks a sentence by the failure's kind. It takes the name of the
 * interrupted call from hostCallName and, for a host that could not be started, the reason from
 * hostStartProblemText. The crash details and the list of leftover processes are built apart from
 * that sentence. Nothing here keeps state or shows a window: each function returns a string and
 * leaves its display to the caller.
 */
#include "HostFailureText.h"

#include <algorithm>

QString hostCallName(int ihpCall)
{
    // An entry point's own name wins; an empty one means the number is no entry point, and the
    // IHP_CALL_ constants are tried next. Numbers known to neither fall to the default text, so
    // the caller's sentence is not left with a blank after "вызов:".
    const QString name = entryPointName(ihpCall);
    if (!name.isEmpty())
        return name;
    switch (ihpCall) {
    case IHP_CALL_LOAD:
        return QStringLiteral("загрузка библиотеки");
    case IHP_CALL_UNLOAD:
        return QStringLiteral("выгрузка библиотеки");
    case IHP_CALL_RELEASED:
        return QStringLiteral("после выгрузки библиотеки, в оставленном ею потоке");
    default:
        return QStringLiteral("вне вызовов модуля");
    }
}

QString wineNeededMessage()
{
    return QStringLiteral("Для запуска модулей Windows нужен Wine. Установите его командой:\n") + wineInstallCommand();
}

QString thirtyTwoBitUnsupportedMessage()
{
    return QStringLiteral(
        "Этот компьютер не выполняет 32-разрядные программы (его ядро или виртуальная машина "
        "не поддерживает режим IA-32), поэтому 32-разрядные модули Windows на нём запустить "
        "нельзя. 64-разрядные модули Windows работают.");
}

QString hostStartProblemText(const HostStartProblem &problem)
{
    using Kind = HostStartProblem::Kind;
    // Without a default label, a compiler that checks enum switches can point out a kind added
    // later and not handled here. Kind::None leaves the switch and gives an empty string.
    switch (problem.kind) {
    case Kind::NoWine:
        return wineNeededMessage();
    case Kind::NoThirtyTwoBitMachine:
        return thirtyTwoBitUnsupportedMessage();
    case Kind::ThirtyTwoBitWineFailed:
        // What the program printed is preferred; the recorded reason stands in when it printed
        // nothing.
        return QStringLiteral("32-разрядный Wine не запускается: %1")
            .arg(problem.output.isEmpty() ? problem.reason : problem.output);
    case Kind::NoHostProgram:
        return QStringLiteral("не найдена программа %1 (папка windows_host рядом с itembench "
                              "или ITEMBENCH_WINDOWS_HOST_DIR)")
            .arg(problem.path);
    case Kind::PrefixFolderNotMade:
        return QStringLiteral("не удалось создать папку %1").arg(problem.path);
    case Kind::PrefixTempNotMade:
        return QStringLiteral("не удалось создать папку в %1").arg(problem.path);
    case Kind::PrefixNotMade:
        // Both values go in through one arg call, which replaces in a single pass, so a "%2"
        // inside the path stays plain text.
        return QStringLiteral("Wine не смог создать окружение в %1: %2")
            .arg(problem.path, problem.output.isEmpty() ? QStringLiteral("нет подробностей") : problem.output);
    case Kind::PrefixNotRenamed:
        return QStringLiteral("не удалось переименовать %1 в %2").arg(problem.path, problem.target);
    case Kind::ProcessNotStarted:
        return problem.reason;
    case Kind::UnknownHostKind:
        return QStringLiteral("неизвестный вид хоста");
    case Kind::None:
        break;
    }
    return QString();
}

QString hostFailureText(const QString &library, const HostFailure &failure)
{
    const QString call = hostCallName(failure.call);
    using Kind = HostFailure::Kind;
    switch (failure.kind) {
    case Kind::Signal: {
        // Only the first frame is named here, and only when there is a crash report with at least
        // one frame. The separator is part of place, and %5 follows %4 directly, so an empty place
        // leaves no stray "; место:" behind.
        const QString place = failure.crash && !failure.crash->frames.isEmpty()
            ? QStringLiteral("; место: ") + failure.crash->frames.first().text()
            : QString();
        // Each arg call fills the lowest-numbered placeholders still left: the first takes %1 and
        // %2, the next %3, the last %4 and %5. Reordering the calls would put values in the wrong
        // places.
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
    case Kind::Fault: {
        QString what;
        // A nonzero code is printed as eight hexadecimal digits padded with zeros, so 5 reads
        // 0x00000005. Code 0 marks a C++ exception instead, whose detail may be empty when its
        // type is unknown.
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
        return QStringLiteral("Не удалось запустить процесс для модуля %1: %2.")
            .arg(library, hostStartProblemText(failure.start));
    case Kind::StartTimedOut:
        // The conversion to double keeps fractions of a second: a limit of 1500 ms reads 1.5,
        // where integer division would say 1.
        return QStringLiteral("Процесс для модуля %1 не запустился за %2 с и остановлен.")
            .arg(library)
            .arg(double(failure.limitMs) / 1000.0);
    case Kind::Cancelled:
        return QStringLiteral("Запуск модуля %1 прерван: программа завершается; вызов: %2.").arg(library, call);
    case Kind::None:
        break;
    }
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
    // This asks whether an address was recorded, not whether it is zero, so a fault at address 0
    // is still reported, as 0x0.
    if (crash.faultAddress)
        lines << QStringLiteral("Адрес сбоя: 0x%1").arg(*crash.faultAddress, 0, 16);
    if (!crash.frames.isEmpty()) {
        // Numbering starts at #0, the same frame that hostFailureText gives as the place.
        lines << QStringLiteral("Стек вызовов упавшего потока:");
        for (qsizetype i = 0; i < crash.frames.size(); ++i)
            lines << QStringLiteral("#%1 %2").arg(i).arg(crash.frames[i].text());
    }
    // There is no newline after the last line, and a report with neither address nor frames gives
    // an empty string, as no report does.
    return lines.join(QLatin1Char('\n'));
}

QString leftoverProcessesText(const QList<LeftoverProcess> &processes)
{
    // Caps the names so that a module that left many processes does not flood the log. With 12
    // processes the text has the total 12, ten names and "ещё 2"; with exactly ten there is no
    // remainder entry.
    constexpr qsizetype kShown = 10;
    QStringList names;
    for (qsizetype i = 0; i < std::min(processes.size(), kShown); ++i)
        names << QStringLiteral("%1 (pid %2)").arg(processes[i].command).arg(processes[i].pid);
    if (processes.size() > kShown)
        names << QStringLiteral("ещё %1").arg(processes.size() - kShown);
    // The count is that of the whole list, not of the names shown.
    return QStringLiteral("Модуль оставил запущенные процессы (%1), они завершены: %2")
        .arg(processes.size())
        .arg(names.join(QStringLiteral(", ")));
}
