/*
 * Decides from the first argument whether the program acts as a command-line tool, and if so runs
 * the command it names. isCommandLine looks at the raw argv, while runCommandLine works on the
 * decoded list from commandArguments and passes each command what follows its name. Help and
 * version are answered first and return at once. The other commands share one path: standard
 * output is guarded, the command gives a status, and a failed write of the report can then turn a
 * success into an error.
 */
#include "CommandLine.h"

#include "Cancellation.h"
#include "CheckCommand.h"
#include "CommandArguments.h"
#include "ExitCodes.h"
#include "HostStartText.h"
#include "ConsoleOutput.h"
#include "RecordCommand.h"
#include "RunCommand.h"
#include "SystemMessages.h"
#include "TestCommand.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString mainHelpText()
{
    return QStringLiteral(
               "Usage: itembench                            open the bench window\n"
               "       itembench run LIBRARY [options]      run one item through LIBRARY (an item plug-in file)\n"
               "       itembench run --built-in [options]   the same with the bench's in-built module\n"
               "       itembench check LIBRARY [options]    check that LIBRARY keeps the item module contract\n"
               "       itembench check --built-in [options] the same with the bench's in-built module\n"
               "       itembench test FILE.toml [options]   run the item tests of a file: steps and expectations\n"
               "       itembench record LIBRARY [options]   record a person answering LIBRARY's item as a test\n"
               "       itembench --help | run --help | check --help | test --help | record --help | --version\n"
               "\n"
               "`itembench run --help` lists the options of a run, `itembench check --help`\n"
               "the checks, their options and exit status (1: a check failed).\n"
               "\n"
               "Exit status of the commands:\n")
        + QString::fromUtf8(exitCodeHelp());
}

} // namespace

bool isCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return false;
    // This decoding may lose letters outside the local code page, which does no harm here: only a
    // leading dash and plain ASCII options are looked for. The arguments themselves are decoded
    // anew in runCommandLine.
    const QString first = QString::fromLocal8Bit(argv[1]);
    // Other options are the toolkit's own (-platform, -style, ...) and go
    // to the bench window.
    return !first.startsWith(u'-') || first == QLatin1String("--help") || first == QLatin1String("-h")
        || first == QLatin1String("--version");
}

int runCommandLine(int argc, char **argv)
{
    const QStringList arguments = commandArguments(argc, argv);
    // value(0) gives an empty string for an empty list, where at(0) would fail an assertion. An
    // empty command matches no name below and ends as an unknown command.
    const QString command = arguments.value(0);
    if (command == QLatin1String("--version")) {
        writeOut(QStringLiteral("itembench %1\n").arg(QLatin1String(ITEMBENCH_VERSION)));
        return ExitOk;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        writeOut(mainHelpText());
        return ExitOk;
    }
    reportWinePrefixOnStandardError();
    if (command == QLatin1String("run") || command == QLatin1String("check") || command == QLatin1String("test")
        || command == QLatin1String("record")) {
        // Comes before any command runs, so that the question to standardOutputFailure further
        // down covers all that the command wrote.
        guardStandardOutput();
        int status = ExitOk;
        if (command == QLatin1String("run")) {
            // run and record get argc and argv as well, and no application object is created for
            // them here, unlike for test and check.
            status = runRunCommand(arguments.mid(1), argc, argv);
        } else if (command == QLatin1String("test")) {
            // Each case runs in an `itembench run` of its own.
            QCoreApplication app(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("itembench"));
            systemMessagesInEnglish();
            Cancellation::instance().catchTerminationSignals();
            status = runTestCommand(arguments.mid(1));
        } else if (command == QLatin1String("record")) {
            status = runRecordCommand(arguments.mid(1), argc, argv);
        } else {
            // The checks' windows are shown by item hosts; this process shows none.
            QCoreApplication app(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("itembench"));
            systemMessagesInEnglish();
            // A signal ends the checks in progress with their hosts; those
            // that had finished are still reported.
            Cancellation::instance().catchTerminationSignals();
            status = runCheckCommand(arguments.mid(1));
        }
        // A verdict that did not reach its reader is no verdict.
        const QString lost = standardOutputFailure();
        if (!lost.isEmpty()) {
            writeErrorLine(QStringLiteral("itembench %1: ").arg(command),
                           QStringLiteral("cannot write the report to standard output: %1").arg(lost));
            // Only a success is replaced. A command that already failed keeps its own status,
            // which tells the caller more than the lost output does.
            if (status == ExitOk)
                status = ExitWriteFailed;
        }
        return status;
    }
    // A mistyped command such as `itembench chek` ends here, because isCommandLine accepts a first
    // argument without a leading dash, known or not.
    writeErrorLine(QStringLiteral("itembench: "),
                   QStringLiteral("unknown command '%1'; see itembench --help").arg(command));
    return ExitUsage;
}
