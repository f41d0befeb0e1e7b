#include "CheckCommand.h"

#include "BuiltInModule.h"
#include "CheckReport.h"
#include "ExitCodes.h"
#include "ModuleFormat.h"
#include "Output.h"
#include "checks/Check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr double kDefaultTimeoutSeconds = 10;

struct CheckOptions {
    QString library;
    bool builtIn = false;
    QString junitPath;
    bool json = false;
    QList<const CheckDefinition *> checks;
    qint64 timeoutMs = qint64(kDefaultTimeoutSeconds * 1000);
    int jobs = 0; // 0: every check at once
    QString worker; // the one check a worker process runs
};

void printError(const QString &message)
{
    writeErrorLine(QStringLiteral("itembench check: "), message);
}

QString helpText()
{
    QString checks;
    for (const CheckDefinition &check : allChecks())
        checks += QStringLiteral("  %1%2\n").arg(QLatin1String(check.name), -14).arg(QLatin1String(check.summary));
    return QStringLiteral(
               "Usage: itembench check LIBRARY [options]\n"
               "       itembench check --built-in [options]\n"
               "\n"
               "Checks whether an item module keeps the item module contract. Each check\n"
               "runs in item host processes of its own, so a crash or hang fails that check\n"
               "alone; independent checks run at the same time. Prints one line per check,\n"
               "\"name: passed|failed|not applicable \u2014 reason\", and a summary line.\n"
               "\n"
               "Options:\n"
               "  --built-in          check the bench's own module (its plug-in libitem_module.so)\n"
               "  --junit FILE        also write a JUnit XML file, one test case per check\n"
               "  --format text|json  text lines (default) or one JSON object\n"
               "  --only NAME,...     run only these checks\n"
               "  --skip NAME,...     leave these checks out\n"
               "  --timeout SECONDS   a call that runs longer counts as hung (default 10)\n"
               "  --jobs N            run at most N checks at a time (default: all)\n"
               "  -h, --help          show this help\n"
               "\n"
               "Checks:\n"
               "%1"
               "\n"
               "Exit status:\n"
               "  0  no check failed\n"
               "  1  a check failed\n"
               "  2  usage error\n"
               "  3  the library is missing or cannot be loaded\n"
               "  4  entry points are missing\n")
        .arg(checks);
}

std::optional<QList<const CheckDefinition *>> checkList(const QStringList &values, QString *error)
{
    QList<const CheckDefinition *> checks;
    for (const QString &value : values) {
        for (const QString &name : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const CheckDefinition *check = findCheck(name.trimmed());
            if (!check) {
                QStringList known;
                for (const CheckDefinition &definition : allChecks())
                    known << QLatin1String(definition.name);
                *error = QStringLiteral("unknown check '%1' (checks: %2)").arg(name.trimmed(), known.join(QStringLiteral(", ")));
                return std::nullopt;
            }
            checks << check;
        }
    }
    return checks;
}

// Parses the command line; nullopt with the exit status when the command
// ends here (help, usage error).
std::optional<CheckOptions> parseOptions(const QStringList &arguments, int *exitStatus)
{
    CheckOptions options;
    QStringList only;
    QStringList skip;
    bool onlyGiven = false;
    QStringList positional;
    auto usage = [&](const QString &message) -> std::optional<CheckOptions> {
        printError(message + QStringLiteral(" (see itembench check --help)"));
        *exitStatus = ExitUsage;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        auto value = [&](QString *out) {
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments.at(++i);
            return true;
        };
        QString text;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            writeOut(helpText());
            *exitStatus = ExitOk;
            return std::nullopt;
        } else if (argument == QLatin1String("--built-in")) {
            options.builtIn = true;
        } else if (argument == QLatin1String("--junit")) {
            if (!value(&options.junitPath) || options.junitPath.isEmpty())
                return usage(QStringLiteral("--junit needs a file name"));
        } else if (argument == QLatin1String("--format")) {
            if (!value(&text) || (text != QLatin1String("json") && text != QLatin1String("text")))
                return usage(QStringLiteral("--format takes text or json"));
            options.json = text == QLatin1String("json");
        } else if (argument == QLatin1String("--only")) {
            if (!value(&text))
                return usage(QStringLiteral("--only needs check names"));
            only << text;
            onlyGiven = true;
        } else if (argument == QLatin1String("--skip")) {
            if (!value(&text))
                return usage(QStringLiteral("--skip needs check names"));
            skip << text;
        } else if (argument == QLatin1String("--timeout")) {
            bool ok = false;
            const double seconds = value(&text) ? text.toDouble(&ok) : 0;
            if (!ok || seconds <= 0 || seconds > 86400)
                return usage(QStringLiteral("--timeout takes a number of seconds above 0"));
            options.timeoutMs = std::max<qint64>(1, qint64(seconds * 1000));
        } else if (argument == QLatin1String("--jobs")) {
            bool ok = false;
            options.jobs = value(&text) ? text.toInt(&ok) : 0;
            if (!ok || options.jobs < 1)
                return usage(QStringLiteral("--jobs takes a whole number above 0"));
        } else if (argument == QLatin1String("--worker")) {
            // Hidden: the process that runs one check for the command.
            if (!value(&options.worker))
                return usage(QStringLiteral("--worker needs a check name"));
        } else if (argument == QLatin1String("--")) {
            positional << arguments.mid(i + 1);
            break;
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return usage(QStringLiteral("unknown option %1").arg(argument));
        } else {
            positional << argument;
        }
    }

    if (options.builtIn && !positional.isEmpty())
        return usage(QStringLiteral("give either LIBRARY or --built-in, not both"));
    if (!options.builtIn && positional.isEmpty())
        return usage(QStringLiteral("no library given"));
    if (positional.size() > 1)
        return usage(QStringLiteral("one library at a time (got %1)").arg(positional.size()));
    if (!positional.isEmpty())
        options.library = positional.constFirst();

    QString error;
    const auto onlyChecks = checkList(only, &error);
    if (!onlyChecks)
        return usage(error);
    const auto skipChecks = checkList(skip, &error);
    if (!skipChecks)
        return usage(error);
    for (const CheckDefinition &check : allChecks()) {
        if ((!onlyGiven || onlyChecks->contains(&check)) && !skipChecks->contains(&check))
            options.checks << &check;
    }
    if (options.checks.isEmpty())
        return usage(QStringLiteral("no check left to run"));
    return options;
}

// Runs one check in this process and prints its result as one JSON line.
int runWorker(const CheckOptions &options, HostKind hostKind)
{
    const CheckDefinition *check = findCheck(options.worker);
    if (!check) {
        printError(QStringLiteral("unknown check '%1'").arg(options.worker));
        return ExitUsage;
    }
    CheckContext context;
    context.libraryPath = options.library;
    context.hostKind = hostKind;
    context.callTimeoutMs = options.timeoutMs;
    writeOut(QString::fromUtf8(checkResultToJson(check->run(context))) + QLatin1Char('\n'));
    return ExitOk;
}

// One check running in a worker process of its own.
struct WorkerRun {
    const CheckDefinition *check = nullptr;
    std::unique_ptr<QProcess> process;
    QElapsedTimer clock;
    CheckOutcome outcome;
    bool finished = false;
};

CheckResult workerResult(QProcess &process)
{
    bool ok = false;
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        const CheckResult result = checkResultFromJson(process.readAllStandardOutput().trimmed(), &ok);
        if (ok)
            return result;
    }
    // The checking code itself broke: say so rather than blame the module.
    return CheckResult::failed(QStringLiteral("the check's own process ended without a result (%1)")
                                   .arg(process.exitStatus() == QProcess::CrashExit
                                            ? QStringLiteral("crashed")
                                            : QStringLiteral("exit status %1").arg(process.exitCode())));
}

QList<CheckOutcome> runChecks(const CheckOptions &options)
{
    std::vector<WorkerRun> runs(size_t(options.checks.size()));
    QEventLoop loop;
    size_t started = 0;
    size_t finished = 0;
    const size_t jobs = options.jobs > 0 ? size_t(options.jobs) : runs.size();
    std::function<void()> startNext;
    const auto finish = [&](WorkerRun &run, const CheckResult &result) {
        run.outcome.durationMs = run.clock.elapsed();
        run.outcome.result = result;
        run.finished = true;
        ++finished;
        if (finished == runs.size())
            loop.quit();
        else
            startNext();
    };
    startNext = [&] {
        while (started < runs.size() && started - finished < jobs) {
            WorkerRun &run = runs[started++];
            run.check = options.checks.at(qsizetype(&run - runs.data()));
            run.outcome.name = QLatin1String(run.check->name);
            run.process = std::make_unique<QProcess>();
            // What the module and the toolkit say on their error stream is
            // not the checks' report.
            run.process->setStandardErrorFile(QProcess::nullDevice());
            QObject::connect(run.process.get(), &QProcess::finished, &loop,
                             [&, runPtr = &run] { finish(*runPtr, workerResult(*runPtr->process)); });
            QObject::connect(run.process.get(), &QProcess::errorOccurred, &loop,
                             [&, runPtr = &run](QProcess::ProcessError error) {
                                 if (error == QProcess::FailedToStart && !runPtr->finished)
                                     finish(*runPtr, CheckResult::failed(QStringLiteral("the check's own process could not be started")));
                             });
            run.clock.start();
            run.process->start(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("check"), QStringLiteral("--worker"), run.outcome.name,
                                QStringLiteral("--timeout"), QString::number(options.timeoutMs / 1000.0, 'f', 3),
                                QStringLiteral("--"), options.library});
        }
    };
    startNext();
    if (finished < runs.size())
        loop.exec();

    QList<CheckOutcome> outcomes;
    for (const WorkerRun &run : runs)
        outcomes << run.outcome;
    return outcomes;
}

} // namespace

int runCheckCommand(const QStringList &arguments)
{
    int exitStatus = ExitOk;
    std::optional<CheckOptions> parsed = parseOptions(arguments, &exitStatus);
    if (!parsed)
        return exitStatus;
    CheckOptions &options = *parsed;

    if (options.builtIn) {
        QStringList searched;
        options.library = builtInModulePath(&searched);
        if (options.library.isEmpty()) {
            printError(QStringLiteral("the in-built module's plug-in libitem_module.so was not found (looked for %1)")
                           .arg(searched.join(QStringLiteral(", "))));
            return ExitNotLoadable;
        }
    }
    // Exactly the file named is loaded, never one the loader would find
    // by a bare name on its search path.
    const QFileInfo file(options.library);
    if (!file.exists()) {
        printError(QStringLiteral("%1: no such file").arg(options.library));
        return ExitNotLoadable;
    }
    options.library = file.absoluteFilePath();
    QString reason;
    const std::optional<HostKind> hostKind = hostKindOfFile(options.library, &reason);
    if (!hostKind) {
        printError(QStringLiteral("%1: %2").arg(options.library, reason));
        return ExitNotLoadable;
    }
    if (!options.worker.isEmpty())
        return runWorker(options, *hostKind);

    // Item windows of a check are no one's to look at: the hosts draw them
    // off screen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QList<CheckOutcome> outcomes = runChecks(options);

    int exitCode = ExitOk;
    for (const CheckOutcome &outcome : outcomes) {
        if (outcome.result.startError == ExitNotLoadable) {
            printError(QStringLiteral("%1: %2").arg(options.library, outcome.result.startErrorMessage));
            return ExitNotLoadable;
        }
    }
    for (CheckOutcome &outcome : outcomes) {
        if (outcome.result.startError != ExitMissingEntryPoints)
            continue;
        // Only the exports check has something to say about such a library.
        if (exitCode != ExitMissingEntryPoints)
            printError(QStringLiteral("%1: %2").arg(options.library, outcome.result.startErrorMessage));
        exitCode = ExitMissingEntryPoints;
        if (outcome.name != QLatin1String("exports"))
            outcome.result = CheckResult::notApplicable(QStringLiteral("entry points are missing"));
    }
    if (exitCode == ExitOk && summarize(outcomes).failed > 0)
        exitCode = ExitCheckFailed;

    if (!options.junitPath.isEmpty()) {
        QString error;
        if (!writeCheckJUnit(options.junitPath, options.library, outcomes, &error)) {
            printError(QStringLiteral("cannot write %1: %2").arg(options.junitPath, error));
            if (exitCode == ExitOk)
                exitCode = ExitUsage;
        }
    }
    writeOut(options.json ? QString::fromUtf8(checkReportJson(options.library, *hostKind, outcomes, exitCode))
                          : checkReportText(outcomes));
    return exitCode;
}
