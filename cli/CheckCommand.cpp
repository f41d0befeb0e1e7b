#include "CheckCommand.h"

#include "BuiltInModule.h"
#include "CheckOptions.h"
#include "CheckReport.h"
#include "CheckScheduler.h"
#include "CheckWorker.h"
#include "ExitCodes.h"
#include "ModuleFormat.h"
#include "ModuleVerdict.h"
#include "ModulesCheck.h"
#include "ModulesHtml.h"
#include "Output.h"

#include <QFileInfo>

#include <optional>

namespace {

// One library named: its checks line by line, and an exit status that says
// why it could not be checked.
int checkOneLibrary(const CheckOptions &options, const QString &library, HostKind hostKind)
{
    QList<CheckTask> tasks;
    for (const CheckDefinition *check : options.checks)
        tasks << CheckTask{library, check};
    QList<CheckOutcome> outcomes = runCheckTasks(tasks, CheckSchedule{options.timeoutMs, options.jobs});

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
