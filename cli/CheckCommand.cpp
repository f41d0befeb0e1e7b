#include "CheckCommand.h"

#include "BuiltInModule.h"
#include "CheckOptions.h"
#include "CheckReport.h"
#include "CheckScheduler.h"
#include "CheckWorker.h"
#include "ExitCodes.h"
#include "FileOnlyChecks.h"
#include "ModuleFormat.h"
#include "ModuleVerdict.h"
#include "ModulesCheck.h"
#include "ModulesHtml.h"
#include "Output.h"

#include <QFileInfo>

#include <optional>

namespace {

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
int checkOneLibrary(const CheckOptions &options, const QString &library, HostKind hostKind)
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
            rounds << runCheckTasks(tasks, CheckSchedule{options.timeoutMs, options.jobs});
        outcomes = mergeRounds(rounds);
    }

    const ModuleVerdict verdict = settleModuleOutcomes(outcomes);
    if (verdict.exitCode == ExitNotLoadable) {
        printCheckError(QStringLiteral("%1: %2").arg(library, verdict.startError));
        return ExitNotLoadable;
    }
    if (verdict.exitCode == ExitMissingEntryPoints)
        printCheckError(QStringLiteral("%1: %2").arg(library, verdict.startError));
    int exitCode = verdict.exitCode;

    if (!options.junitPath.isEmpty()) {
        QString error;
        if (!writeCheckJUnit(options.junitPath, library, outcomes, &error)) {
            printCheckError(QStringLiteral("cannot write %1: %2").arg(options.junitPath, error));
            if (exitCode == ExitOk)
                exitCode = ExitUsage;
        }
    }
    if (!options.reportDir.isEmpty()) {
        ModulesReport report;
        ModuleReport module;
        module.module = FoundModule{library, library, hostKind, FoundModule::Problem::None, {}};
        module.number = 1;
        module.outcomes = outcomes;
        module.verdict = verdict;
        report.modules << module;
        report.modulesInAllShards = 1;
        report.exitCode = exitCode;
        QString error;
        if (!writeModulesHtml(options.reportDir, report, &error)) {
            printCheckError(QStringLiteral("cannot write the report in %1: %2").arg(options.reportDir, error));
            if (exitCode == ExitOk)
                exitCode = ExitUsage;
        }
    }
    writeOut(options.json ? QString::fromUtf8(checkReportJson(library, hostKind, outcomes, exitCode))
                          : checkReportText(outcomes));
    return exitCode;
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
        return checkModules(options);
    }

    QString library = options.paths.value(0);
    if (options.builtIn) {
        QStringList searched;
        library = builtInModulePath(&searched);
        if (library.isEmpty()) {
            printCheckError(QStringLiteral("the in-built module's plug-in libitem_module.so was not found (looked for %1)")
                                .arg(searched.join(QStringLiteral(", "))));
            return ExitNotLoadable;
        }
    }
    // Exactly the file named is loaded, never one the loader would find
    // by a bare name on its search path.
    const QFileInfo file(library);
    if (!file.exists()) {
        printCheckError(QStringLiteral("%1: no such file").arg(library));
        return ExitNotLoadable;
    }
    library = file.absoluteFilePath();
    QString reason;
    const std::optional<HostKind> hostKind = hostKindOfFile(library, &reason);
    if (!hostKind) {
        printCheckError(QStringLiteral("%1: %2").arg(library, reason));
        return ExitNotLoadable;
    }
    if (!options.worker.isEmpty()) {
        const CheckDefinition *check = findCheck(options.worker);
        if (!check) {
            printCheckError(QStringLiteral("unknown check '%1'").arg(options.worker));
            return ExitUsage;
        }
        return runCheckWorker(*check, CheckContext{library, *hostKind, options.timeoutMs});
    }

    // Item windows of a check are no one's to look at: the hosts draw them
    // off screen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    return checkOneLibrary(options, library, *hostKind);
}
