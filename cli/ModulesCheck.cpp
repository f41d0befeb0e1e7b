/*
 * Checks all modules of this shard in one schedule and reports on them in several forms.
 * checkModules searches the paths, takes the shard's part and lays out one flat task list. As
 * outcomes arrive, the modules at the head of the list whose tasks are all done are settled and
 * printed. The JUnit file, the HTML folder and the closing total or JSON are then made from the
 * same ModulesReport, so its exit code is worked out after the run and before they are written.
 */
#include "ModulesCheck.h"

#include "CheckScheduler.h"
#include "CheckWorker.h"
#include "ExitCodes.h"
#include "ModulesHtml.h"
#include "ModulesReport.h"
#include "ConsoleOutput.h"

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

// This shard's modules, numbered in the whole list: every count-th of the
// sorted list, so that each part gets its share of a folder's slow and
// fast modules alike.
QList<std::pair<qsizetype, FoundModule>> shardOf(const QList<FoundModule> &modules, const CheckShard &shard)
{
    // The index counts from 1 and the kept numbers do too: of 7 modules, shard 2 of 3 starts at i
    // = 1, steps to 4, and so takes numbers 2 and 5. A shard index beyond the list's length gives
    // an empty part.
    QList<std::pair<qsizetype, FoundModule>> part;
    for (qsizetype i = shard.index - 1; i < modules.size(); i += shard.count)
        part << std::pair{i + 1, modules.at(i)};
    return part;
}

} // namespace

int checkModules(const CheckOptions &options)
{
    const ModuleSearch search = findModules(options.paths, options.recursive, options.followLinks);
    QStringList found;
    for (const FoundModule &module : search.modules)
        found << module.absolutePath;
    // Asked before a check starts or a report is written, and about the whole list, so that
    // modules of other shards count too.
    if (!keepModulesFromOutputs(options, found))
        return ExitUsage;
    for (const PathProblem &problem : search.problems)
        printCheckError(pathProblemText(problem));

    ModulesReport report;
    report.problems = search.problems;
    report.shard = options.shard;
    report.reportDir = options.reportDir;
    report.seed = options.seed;
    report.modulesInAllShards = search.modules.size();
    const auto modules = shardOf(search.modules, options.shard);

    // Every check of every module in one schedule, module after module, so
    // that --jobs bounds the hosts of all of them and each module's line
    // comes as soon as its checks and those before it are done.
    QList<CheckTask> tasks;
    // Bookkeeping that ties the flat task list to report.modules. With two checks and three
    // modules, the second of them unreadable, firstTask is 0, 2, 2, remaining is 2, 0, 2 and
    // moduleOfTask is 0, 0, 2, 2.
    std::vector<qsizetype> firstTask;
    std::vector<qsizetype> remaining;
    std::vector<qsizetype> moduleOfTask;
    for (const auto &[number, module] : modules) {
        ModuleReport entry;
        entry.module = module;
        entry.number = number;
        if (module.problem != FoundModule::Problem::None)
            entry.notChecked = foundModuleProblemText(module);
        firstTask.push_back(tasks.size());
        if (entry.notChecked.isEmpty()) {
            for (const CheckDefinition *check : options.checks) {
                tasks << CheckTask{module.absolutePath, check};
                // The entry is appended only after this loop, so the list's present size is the
                // index it will get.
                moduleOfTask.push_back(report.modules.size());
            }
        }
        remaining.push_back(tasks.size() - firstTask.back());
        report.modules << entry;
    }

    qsizetype printed = 0;
    QList<CheckOutcome> outcomes;
    const auto settle = [&](qsizetype index) {
        ModuleReport &entry = report.modules[index];
        // A module without tasks shares its firstTask with the one after it; taking outcomes here
        // would give it that module's.
        if (!entry.notChecked.isEmpty())
            return;
        entry.outcomes = outcomes.mid(firstTask[size_t(index)], qsizetype(options.checks.size()));
        entry.verdict = settleModuleOutcomes(entry.outcomes);
        // A module that would not load is reported as not checked, with the start error as its
        // reason, instead of by one outcome per check.
        if (entry.verdict.exitCode == ExitNotLoadable) {
            entry.notChecked = entry.verdict.startError;
            entry.outcomes.clear();
        }
    };
    // The JSON comes whole at the end: a person watching a terminal is
    // told how far the check has come meanwhile.
    const bool showProgress = options.json && ::isatty(STDERR_FILENO);
    const auto printReady = [&] {
        const qsizetype before = printed;
        // Stops at the first module still waiting, so lines keep the list's order: if module 2 is
        // done before module 1, both come out once module 1 is.
        while (printed < report.modules.size() && remaining[size_t(printed)] == 0) {
            settle(printed);
            if (!options.json)
                writeOut(moduleReportText(report.modules.at(printed)));
            ++printed;
        }
        if (showProgress && printed != before) {
            std::fprintf(stderr, "\rchecked %lld of %lld modules", static_cast<long long>(printed),
                         static_cast<long long>(report.modules.size()));
            if (printed == report.modules.size())
                std::fputc('\n', stderr);
            std::fflush(stderr);
        }
    };
    // Sized before the run because outcomes are stored by task index, in whatever order they
    // arrive.
    outcomes.resize(tasks.size());
    // Modules at the head of the list that have no tasks are reported before the first check ends.
    printReady();
    runCheckTasks(tasks, CheckSchedule{options.timeoutMs, options.jobs, checkWorkerOptions(options), options.verbose},
                  [&](qsizetype task, const CheckOutcome &outcome) {
                      // The outcome is stored before the count drops, since settle reads it as
                      // soon as the count reaches zero.
                      outcomes[task] = outcome;
                      --remaining[size_t(moduleOfTask[size_t(task)])];
                      printReady();
                  });
    printReady();

    report.exitCode = ExitOk;
    for (const ModuleReport &module : report.modules) {
        if (module.failed())
            report.exitCode = ExitCheckFailed;
    }
    for (const PathProblem &problem : report.problems) {
        if (problem.isFailure())
            report.exitCode = ExitCheckFailed;
    }

    // A failed write changes the status only when nothing else failed, so a failed check is never
    // hidden behind it.
    const auto writeFile = [&](const QString &path, const QByteArray &bytes) {
        QString error;
        if (!writeReportFile(path, bytes, &error)) {
            printCheckError(QStringLiteral("cannot write %1: %2").arg(path, error));
            if (report.exitCode == ExitOk)
                report.exitCode = ExitWriteFailed;
        }
    };
    if (!options.junitPath.isEmpty())
        writeFile(options.junitPath, modulesReportJUnit(report, options.junitPath));
    if (!options.reportDir.isEmpty()) {
        QString error;
        if (!writeModulesHtml(options.reportDir, report, &error)) {
            printCheckError(QStringLiteral("cannot write the report in %1: %2").arg(options.reportDir, error));
            if (report.exitCode == ExitOk)
                report.exitCode = ExitWriteFailed;
        }
    }
    // Comes last, when report.exitCode already takes failed report writes into account.
    writeOut(options.json ? QString::fromUtf8(modulesReportJson(report)) : modulesTotalText(report));
    return report.exitCode;
}
