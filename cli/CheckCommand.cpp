#include "CheckCommand.h"

#include "SignalText.h"

#include "BuiltInModule.h"
#include "Cancellation.h"
#include "CheckOptions.h"
#include "CheckReport.h"
#include "CheckScheduler.h"
#include "CheckWorker.h"
#include "ExitCodes.h"
#include "FileOnlyChecks.h"
#include "ModuleFormat.h"
#include "ModuleVerdict.h"
#include "ModulesCheck.h"
#include "ModuleReportPage.h"
#include "ConsoleOutput.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>

namespace {

// The page of the one library named, as DIR/index.html with its pictures
// beside it; false when it could not be written.
bool writeLibraryPage(const CheckOptions &options, ModulePage page, const QElapsedTimer &clock)
{
    if (options.reportDir.isEmpty())
        return true;
    page.durationMs = clock.elapsed();
    page.seed = options.seed;
    QString error;
    if (writeModuleReportPage(options.reportDir, page, &error))
        return true;
    printCheckError(QStringLiteral("cannot write the report in %1: %2").arg(options.reportDir, error));
    return false;
}

// A library that cannot be checked at all still gets its verdict in every
// report asked for, so that a CI job reads why.
int notLoadable(const CheckOptions &options, const QString &library, std::optional<HostKind> hostKind,
                const QString &message, const CheckRunTime &started, const QElapsedTimer &clock)
{
    printCheckError(message);
    if (!options.worker.isEmpty())
        return ExitNotLoadable;
    if (options.json)
        writeOut(QString::fromUtf8(notLoadableJson(library, message)));
    CheckRunTime run = started;
    run.notLoadable = message;
    if (!options.reportDir.isEmpty())
        run.reportPage = QDir(options.reportDir).filePath(QStringLiteral("index.html"));
    QString error;
    if (!options.junitPath.isEmpty() && !writeCheckJUnit(options.junitPath, library, {}, run, &error))
        printCheckError(QStringLiteral("cannot write %1: %2").arg(options.junitPath, error));
    ModulePage page = modulePageFor(library, hostKind);
    page.notCheckedReason = message;
    page.exitCode = ExitNotLoadable;
    writeLibraryPage(options, page, clock);
    return ExitNotLoadable;
}

// One outcome per check from several rounds: failed when any round
// failed, with how often and the first failing round's reason and notes.
QList<CheckOutcome> mergeRounds(const QList<QList<CheckOutcome>> &rounds)
{
    QList<CheckOutcome> merged = rounds.first();
    if (rounds.size() == 1)
        return merged;
    const auto total = int(rounds.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        CheckOutcome &outcome = merged[i];
        int failed = 0;
        const CheckOutcome *firstFailure = nullptr;
        qint64 durationMs = 0;
        for (const QList<CheckOutcome> &round : rounds) {
            const CheckOutcome &each = round.at(i);
            durationMs += each.durationMs;
            if (each.result.startError != 0 && outcome.result.startError == 0)
                outcome.result = each.result;
            if (each.result.status == CheckStatus::Failed && ++failed == 1)
                firstFailure = &each;
        }
        outcome.durationMs = durationMs;
        if (firstFailure) {
            outcome.result = firstFailure->result;
            outcome.result.reason = QStringLiteral("failed in %1 of %2 rounds; first: %3")
                                        .arg(failed)
                                        .arg(total)
                                        .arg(firstFailure->result.reason);
        } else if (outcome.result.status == CheckStatus::Passed) {
            outcome.result.notes << QStringLiteral("passed in all %1 rounds").arg(total);
        }
    }
    return merged;
}

// One library named: its checks line by line, and an exit status that says
// why it could not be checked.
int checkOneLibrary(const CheckOptions &options, const QString &library, HostKind hostKind, CheckRunTime run,
                    const QElapsedTimer &clock)
{
    QList<CheckTask> tasks;
    for (const CheckDefinition *check : options.checks)
        tasks << CheckTask{library, check};
    QList<CheckOutcome> outcomes;
    if (std::optional<QList<CheckOutcome>> fromFile = checksWithoutHost(library, hostKind, options.checks)) {
        outcomes = *fromFile;
    } else {
        QList<QList<CheckOutcome>> rounds;
        for (int round = 0; round < options.repeat; ++round)
            rounds << runCheckTasks(tasks, CheckSchedule{options.timeoutMs, options.jobs, checkWorkerOptions(options), options.verbose});
        outcomes = mergeRounds(rounds);
    }
    run.wallSeconds = clock.elapsed() / 1000.0;
    if (!options.reportDir.isEmpty())
        run.reportPage = QDir(options.reportDir).filePath(QStringLiteral("index.html"));

    const ModuleVerdict verdict = settleModuleOutcomes(outcomes);
    if (verdict.exitCode == ExitNotLoadable) {
        run.wallSeconds = clock.elapsed() / 1000.0;
        return notLoadable(options, library, hostKind, QStringLiteral("%1: %2").arg(library, verdict.startError), run,
                           clock);
    }
    if (verdict.exitCode == ExitMissingEntryPoints)
        printCheckError(QStringLiteral("%1: %2").arg(library, verdict.startError));
    int exitCode = verdict.exitCode;

    writeOut(options.json ? QString::fromUtf8(checkReportJson(library, hostKind, outcomes, exitCode))
                          : checkReportText(outcomes));
    // After the report on standard output, which --junit /dev/stdout follows.
    if (!options.junitPath.isEmpty()) {
        QString error;
        if (!writeCheckJUnit(options.junitPath, library, outcomes, run, &error)) {
            printCheckError(QStringLiteral("cannot write %1: %2").arg(options.junitPath, error));
            if (exitCode == ExitOk)
                exitCode = ExitWriteFailed;
        }
    }
    ModulePage page = modulePageFor(library, hostKind);
    page.outcomes = outcomes;
    page.exitCode = exitCode;
    if (!writeLibraryPage(options, page, clock) && exitCode == ExitOk)
        exitCode = ExitWriteFailed;
    return exitCode;
}

// Stopped by a signal: what had finished was reported; the status says
// the checks were stopped, whatever they found.
int unlessCancelled(int exitStatus)
{
    const int signal = Cancellation::signalNumber();
    if (signal == 0)
        return exitStatus;
    const QString abbreviation = signalAbbreviation(signal);
    printCheckError(QStringLiteral("stopped by %1; the checks that had not ended were not made")
                        .arg(abbreviation.isEmpty() ? QStringLiteral("signal %1").arg(signal) : abbreviation));
    return Cancellation::exitStatusFor(signal);
}

} // namespace

int runCheckCommand(const QStringList &arguments)
{
    int exitStatus = ExitOk;
    std::optional<CheckOptions> parsed = parseCheckOptions(arguments, &exitStatus);
    if (!parsed)
        return exitStatus;
    const CheckOptions &options = *parsed;

    if (!namesOneLibrary(options)) {
        // Item windows of a check are no one's to look at.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return unlessCancelled(checkModules(options));
    }

    QElapsedTimer clock;
    clock.start();
    CheckRunTime run;
    run.started = QDateTime::currentDateTime();
    QString library = options.paths.value(0);
    if (options.builtIn) {
        QStringList searched;
        library = builtInModulePath(&searched);
        if (library.isEmpty())
            return notLoadable(options, QStringLiteral("libitem_module.so"), std::nullopt,
                               QStringLiteral("the in-built module's plug-in libitem_module.so was not found "
                                              "(looked for %1)")
                                   .arg(searched.join(QStringLiteral(", "))),
                               run, clock);
    }
    // Exactly the file named is loaded, never one the loader would find
    // by a bare name on its search path.
    const QFileInfo file(library);
    if (!file.exists())
        return notLoadable(options, library, std::nullopt, QStringLiteral("%1: no such file").arg(library), run, clock);
    library = file.absoluteFilePath();
    if (options.worker.isEmpty() && !keepModulesFromOutputs(options, {library}))
        return ExitUsage;
    QString reason;
    const std::optional<HostKind> hostKind = hostKindOfFile(library, &reason);
    if (!hostKind)
        return notLoadable(options, library, std::nullopt, QStringLiteral("%1: %2").arg(library, reason), run, clock);
    if (!options.worker.isEmpty()) {
        const CheckDefinition *check = findCheck(options.worker);
        if (!check) {
            printCheckError(QStringLiteral("unknown check '%1'").arg(options.worker));
            return ExitUsage;
        }
        CheckContext context;
        context.libraryPath = library;
        context.hostKind = *hostKind;
        context.callTimeoutMs = options.timeoutMs;
        context.seed = options.seed.value_or(0);
        context.randomInputs = options.randomInputs;
        // A longer --timeout is given to a host's start as well, for a
        // machine slow enough to need it.
        context.hostStartTimeoutMs = std::max(options.timeoutMs, HostOptions::kDefaultStartTimeoutMs);
        context.pictures = options.pictures;
        context.reportFolder = options.reportDir;
        if (options.verbose)
            context.traceLabel = options.worker;
        return runCheckWorker(*check, context, options.workerReadsMore);
    }

    // Item windows of a check are no one's to look at: the hosts draw them
    // off screen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    return unlessCancelled(checkOneLibrary(options, library, *hostKind, run, clock));
}
