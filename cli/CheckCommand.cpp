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
#include "ModuleReportPage.h"
#include "Output.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>

namespace {

// The page of the one library named, as DIR/index.html with its pictures
// beside it; false when it could not be written.
bool writeLibraryPage(const CheckOptions &options, ModulePage page, const QElapsedTimer &clock)
{
    if (options.reportDir.isEmpty())
        return true;
    page.durationMs = clock.elapsed();
    QString error;
    if (writeModuleReportPage(options.reportDir, page, &error))
        return true;
    printCheckError(QStringLiteral("cannot write the report in %1: %2").arg(options.reportDir, error));
    return false;
}

// A library that cannot be checked at all still gets its page.
int notCheckable(const CheckOptions &options, const QString &library, std::optional<HostKind> hostKind,
                 const QString &reason, const QElapsedTimer &clock)
{
    printCheckError(reason);
    if (options.worker.isEmpty()) {
        ModulePage page = modulePageFor(library, hostKind);
        page.notCheckedReason = reason;
        page.exitCode = ExitNotLoadable;
        writeLibraryPage(options, page, clock);
    }
    return ExitNotLoadable;
}

// One library named: its checks line by line, and an exit status that says
// why it could not be checked.
int checkOneLibrary(const CheckOptions &options, const QString &library, HostKind hostKind, const QElapsedTimer &clock)
{
    QList<CheckTask> tasks;
    for (const CheckDefinition *check : options.checks)
        tasks << CheckTask{library, check};
    QList<CheckOutcome> outcomes =
        runCheckTasks(tasks, CheckSchedule{options.timeoutMs, options.jobs, !options.reportDir.isEmpty()});

    const ModuleVerdict verdict = settleModuleOutcomes(outcomes);
    if (verdict.exitCode == ExitNotLoadable)
        return notCheckable(options, library, hostKind, QStringLiteral("%1: %2").arg(library, verdict.startError), clock);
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
    ModulePage page = modulePageFor(library, hostKind);
    page.outcomes = outcomes;
    page.exitCode = exitCode;
    if (!writeLibraryPage(options, page, clock) && exitCode == ExitOk)
        exitCode = ExitUsage;
    writeOut(options.json ? QString::fromUtf8(checkReportJson(library, hostKind, outcomes, exitCode))
                          : checkReportText(outcomes));
    return exitCode;
}

} // namespace

int runCheckCommand(const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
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
        if (library.isEmpty())
            return notCheckable(options, QStringLiteral("libitem_module.so"), std::nullopt,
                                QStringLiteral("the in-built module's plug-in libitem_module.so was not found (looked for %1)")
                                    .arg(searched.join(QStringLiteral(", "))),
                                clock);
    }
    // Exactly the file named is loaded, never one the loader would find
    // by a bare name on its search path.
    const QFileInfo file(library);
    if (!file.exists())
        return notCheckable(options, library, std::nullopt, QStringLiteral("%1: no such file").arg(library), clock);
    library = file.absoluteFilePath();
    QString reason;
    const std::optional<HostKind> hostKind = hostKindOfFile(library, &reason);
    if (!hostKind)
        return notCheckable(options, library, std::nullopt, QStringLiteral("%1: %2").arg(library, reason), clock);
    if (!options.worker.isEmpty()) {
        const CheckDefinition *check = findCheck(options.worker);
        if (!check) {
            printCheckError(QStringLiteral("unknown check '%1'").arg(options.worker));
            return ExitUsage;
        }
        return runCheckWorker(*check, CheckContext{library, *hostKind, options.timeoutMs, options.pictures});
    }

    // Item windows of a check are no one's to look at: the hosts draw them
    // off screen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    return checkOneLibrary(options, library, *hostKind, clock);
}
