/*
 * Renders the result of a run over several modules as plain text, JSON and JUnit XML; it returns
 * strings and bytes and writes no files. The renderings of the whole run read the same
 * ModulesReport and apply the same tests: isFailure() decides whether a path problem counts
 * against the run, and notChecked whether a module's checks could run at all. Path problems get
 * their wording from pathProblemText for people and a short name from pathProblemName for
 * programs, so the reports agree with each other.
 */
#include "ModulesReport.h"

#include "ExitCodes.h"
#include "JUnitXml.h"
#include "ModulesHtml.h" // modulePagePath
#include "RunOutput.h" // hostKindName

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Index first: shard 2 of 4 gives 2/4. The JSON report keeps the two numbers apart instead.
QString shardText(const CheckShard &shard)
{
    return QStringLiteral("%1/%2").arg(shard.index).arg(shard.count);
}

// These names go into the JSON report and the JUnit failure type, where tools may compare them, so
// they should stay the same when the wording of pathProblemText changes.
QString pathProblemName(PathProblem::Kind kind)
{
    switch (kind) {
    case PathProblem::Kind::NoSuchPath:
        return QStringLiteral("no-such-path");
    case PathProblem::Kind::NotAFile:
        return QStringLiteral("not-a-file");
    case PathProblem::Kind::Unreadable:
        return QStringLiteral("unreadable");
    case PathProblem::Kind::NoModule:
        return QStringLiteral("no-module");
    case PathProblem::Kind::SymlinkLoop:
        return QStringLiteral("symlink-loop");
    case PathProblem::Kind::LinkOutside:
        return QStringLiteral("link-outside");
    case PathProblem::Kind::KernelFolder:
        return QStringLiteral("kernel-folder");
    case PathProblem::Kind::SameFile:
        break;
    }
    return QStringLiteral("same-file");
}

} // namespace

// An empty result means no problem. The use of detail varies: it follows a prefix for Unreadable,
// starts the text for NotALibrary, is the whole text for NoHost and is ignored for NotElfOrPe.
QString foundModuleProblemText(const FoundModule &module)
{
    switch (module.problem) {
    case FoundModule::Problem::None:
        break;
    case FoundModule::Problem::Unreadable:
        return QStringLiteral("cannot be read: ") + module.detail;
    case FoundModule::Problem::NotElfOrPe:
        return QStringLiteral("not an ELF or PE file");
    case FoundModule::Problem::NotALibrary:
        return module.detail + QStringLiteral(", not a library");
    case FoundModule::Problem::NoHost:
        return module.detail;
    }
    return QString();
}

// What detail means changes with the kind: the target of a link, another path, the cause of a
// failure or, for NoModule, a mere yes or no. Code that makes a PathProblem has to fill it to
// suit.
QString pathProblemText(const PathProblem &problem)
{
    switch (problem.kind) {
    case PathProblem::Kind::NoSuchPath:
        return QStringLiteral("%1: no such file or folder").arg(problem.path);
    case PathProblem::Kind::NotAFile:
        // detail is optional here: when set, it goes between the path and the general words.
        return problem.detail.isEmpty()
            ? QStringLiteral("%1: neither a regular file nor a folder").arg(problem.path)
            : QStringLiteral("%1: %2, neither a regular file nor a folder").arg(problem.path, problem.detail);
    case PathProblem::Kind::Unreadable:
        return QStringLiteral("%1: the folder cannot be read: %2").arg(problem.path, problem.detail);
    // What counts is whether detail is empty; its text is not shown. Anything in it brings the
    // hint about --recursive.
    case PathProblem::Kind::NoModule:
        return QStringLiteral("%1: no item module in this folder (no ELF shared object or PE DLL)%2")
            .arg(problem.path, problem.detail.isEmpty() ? QString()
                                                        : QStringLiteral("; it has subfolders: add --recursive"));
    case PathProblem::Kind::SymlinkLoop:
        return QStringLiteral("%1: a symbolic link back to %2, not followed").arg(problem.path, problem.detail);
    case PathProblem::Kind::LinkOutside:
        return QStringLiteral("%1: a link to %2, outside the folders named, not followed (--follow-links follows it)")
            .arg(problem.path, problem.detail);
    case PathProblem::Kind::KernelFolder:
        return QStringLiteral("%1: a folder of the kernel's (/proc, /sys, /dev), never searched").arg(problem.path);
    case PathProblem::Kind::SameFile:
        break;
    }
    // SameFile arrives here. The paths are compared as text: a.so with a.so in detail was named
    // twice, while ./a.so with a.so in detail is reported as the same file under another name.
    if (problem.path == problem.detail)
        return QStringLiteral("%1: named twice, checked once").arg(problem.path);
    return QStringLiteral("%1: the same file as %2, checked once").arg(problem.path, problem.detail);
}

QString moduleReportText(const ModuleReport &report)
{
    // One line without counts, since zeros would read like the result of checks that ran.
    if (!report.notChecked.isEmpty())
        return QStringLiteral("%1: not checked \u2014 %2\n").arg(report.module.path, report.notChecked);
    const CheckSummary summary = summarize(report.outcomes);
    QString text = QStringLiteral("%1: %2 passed, %3 failed, %4 not applicable\n")
                       .arg(report.module.path)
                       .arg(summary.passed)
                       .arg(summary.failed)
                       .arg(summary.notApplicable);
    // Passed and not applicable checks appear in the counts alone. A failed one gets its whole
    // reason, which the HTML table would shorten.
    for (const CheckOutcome &outcome : report.outcomes) {
        if (outcome.result.status != CheckStatus::Failed)
            continue;
        text += QStringLiteral("  %1: failed \u2014 %2\n").arg(outcome.name, outcome.result.reason);
        // Why entry points are missing ("did you mean ...?") is read in a
        // CI log as much as in the reports.
        if (outcome.result.startError == ExitMissingEntryPoints) {
            // Each note gets a line of its own, indented below its check. Notes of other failures
            // are not printed.
            for (const QString &note : outcome.result.notes)
                text += QStringLiteral("    note: ") + note + QLatin1Char('\n');
        }
    }
    return text;
}

QString modulesTotalText(const ModulesReport &report)
{
    // Checks and modules are summed apart: a module with three failed checks adds three to
    // checks.failed, but at most one to failedModules.
    CheckSummary checks;
    int failedModules = 0;
    for (const ModuleReport &module : report.modules) {
        const CheckSummary summary = summarize(module.outcomes);
        checks.passed += summary.passed;
        checks.failed += summary.failed;
        checks.notApplicable += summary.notApplicable;
        failedModules += module.failed();
    }
    // Gives the modules of this shard beside those of all shards, so a partial run is not mistaken
    // for a whole one.
    QString text = report.shard.given ? QStringLiteral("shard %1 (%2 of %3 modules): ")
                                            .arg(shardText(report.shard))
                                            .arg(report.modules.size())
                                            .arg(report.modulesInAllShards)
                                      : QString();
    // Passed modules are what is left after the failed ones, so the two add up to the total: 3
    // modules with 1 failed give "3 modules: 2 passed, 1 failed".
    text += QStringLiteral("%1 %2: %3 passed, %4 failed; checks: %5 passed, %6 failed, %7 not applicable")
                .arg(report.modules.size())
                .arg(report.modules.size() == 1 ? QStringLiteral("module") : QStringLiteral("modules"))
                .arg(report.modules.size() - failedModules)
                .arg(failedModules)
                .arg(checks.passed)
                .arg(checks.failed)
                .arg(checks.notApplicable);
    // Counted apart from the modules, because a path that named nothing to check has no module in
    // the list and would otherwise be missing from the total.
    qsizetype pathFailures = 0;
    for (const PathProblem &problem : report.problems)
        pathFailures += problem.isFailure();
    if (pathFailures > 0)
        text += QStringLiteral("; %1 %2 named nothing to check").arg(pathFailures).arg(pathFailures == 1 ? QStringLiteral("path") : QStringLiteral("paths"));
    return text + QLatin1Char('\n');
}

QByteArray modulesReportJson(const ModulesReport &report)
{
    QJsonArray modules;
    int failedModules = 0;
    CheckSummary checks;
    for (const ModuleReport &module : report.modules) {
        const CheckSummary summary = summarize(module.outcomes);
        checks.passed += summary.passed;
        checks.failed += summary.failed;
        checks.notApplicable += summary.notApplicable;
        failedModules += module.failed();
        // The module's time is the sum of its checks' times, so whatever passes between them is
        // not in it: 1500 ms and 700 ms give 2.2 seconds.
        qint64 ms = 0;
        for (const CheckOutcome &outcome : module.outcomes)
            ms += outcome.durationMs;
        // host is null, not an empty string, when no host kind is known. reason holds why the
        // module was not checked, or else its start error, and is empty when neither is set, even
        // if checks failed. checked tells a module that was not checked from one that was.
        modules.append(QJsonObject{
            {QStringLiteral("path"), module.module.path},
            {QStringLiteral("library"), module.module.absolutePath},
            {QStringLiteral("host"), module.module.hostKind ? QJsonValue(hostKindName(*module.module.hostKind)) : QJsonValue()},
            {QStringLiteral("status"), module.failed() ? QStringLiteral("failed") : QStringLiteral("passed")},
            {QStringLiteral("reason"), !module.notChecked.isEmpty() ? module.notChecked : module.verdict.startError},
            {QStringLiteral("checked"), module.notChecked.isEmpty()},
            {QStringLiteral("checks"), checkOutcomesJson(module.outcomes)},
            {QStringLiteral("passed"), summary.passed},
            {QStringLiteral("failed"), summary.failed},
            {QStringLiteral("notApplicable"), summary.notApplicable},
            {QStringLiteral("seconds"), ms / 1000.0},
        });
    }
    QJsonArray problems;
    for (const PathProblem &problem : report.problems) {
        // Problems that do not fail the run are in the list as well; the failure field tells them
        // apart.
        problems.append(QJsonObject{
            {QStringLiteral("path"), problem.path},
            {QStringLiteral("problem"), pathProblemName(problem.kind)},
            {QStringLiteral("message"), pathProblemText(problem)},
            {QStringLiteral("failure"), problem.isFailure()},
        });
    }
    // QJsonObject sorts its keys, so the order here is not the order in the output. passed, failed
    // and notApplicable count checks, while modulesPassed and modulesFailed count modules. The
    // timestamp is taken in UTC. shard is present as null when no shard was given, so a reader can
    // rely on the key.
    QJsonObject document{
        {QStringLiteral("modules"), modules},
        {QStringLiteral("problems"), problems},
        {QStringLiteral("modulesPassed"), int(report.modules.size()) - failedModules},
        {QStringLiteral("modulesFailed"), failedModules},
        {QStringLiteral("passed"), checks.passed},
        {QStringLiteral("failed"), checks.failed},
        {QStringLiteral("notApplicable"), checks.notApplicable},
        {QStringLiteral("exitCode"), report.exitCode},
        {QStringLiteral("itembench"), QStringLiteral(ITEMBENCH_VERSION)},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("shard"), report.shard.given ? QJsonValue(QJsonObject{
                                                           {QStringLiteral("index"), report.shard.index},
                                                           {QStringLiteral("count"), report.shard.count},
                                                           {QStringLiteral("modulesInAllShards"), int(report.modulesInAllShards)},
                                                       })
                                                     : QJsonValue()},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QByteArray modulesReportJUnit(const ModulesReport &report, const QString &junitPath)
{
    // Goes into each suite, so a module's suite still names its shard when it is read apart from
    // the rest of the document.
    QList<std::pair<QString, QString>> properties;
    if (report.shard.given)
        properties << std::pair{QStringLiteral("shard"), shardText(report.shard)};
    QList<JUnitSuite> suites;
    for (const ModuleReport &module : report.modules) {
        // The suite gets its own copy of the shared properties: host and report, added below, stay
        // with this module.
        JUnitSuite suite{module.module.path, {}, properties, {}, -1};
        // The class a module's cases have in every JUnit file, `run`'s too.
        const QString className = junitClassName(QFileInfo(module.module.path).fileName());
        if (module.module.hostKind)
            suite.properties << std::pair{QStringLiteral("host"), hostKindName(*module.module.hostKind)};
        // Without a report folder there is no page to point to. modulePagePath gives the folder
        // name writeModulesHtml uses, so the property leads to the page that is written there.
        if (!report.reportDir.isEmpty())
            suite.properties << std::pair{QStringLiteral("report"),
                                          junitRelativePath(junitPath, QDir(report.reportDir).filePath(modulePagePath(module)))};
        if (module.notChecked.isEmpty()) {
            suite.cases = checkJUnitCases(className, module.outcomes);
        } else {
            // A module that could not be loaded is a failure of the module,
            // not a silence.
            JUnitTestCase load;
            // This one case stands in for the checks' cases and has the class name they would have
            // had, so the failure is filed under the same module.
            load.className = className;
            load.name = QStringLiteral("load");
            load.outcome = JUnitTestCase::Outcome::Failed;
            load.failureType = QStringLiteral("not-checked");
            load.message = module.notChecked;
            load.details = module.notChecked;
            suite.cases << load;
        }
        suites << suite;
    }
    // Paths that named nothing to check fail the run: CI shows them too.
    JUnitSuite paths{QStringLiteral("paths"), {}, properties, {}, -1};
    // Failed paths share one suite, each with its path as the case name. The other problems are
    // skipped, since each case made here counts as failed.
    for (const PathProblem &problem : report.problems) {
        if (!problem.isFailure())
            continue;
        JUnitTestCase testCase;
        testCase.className = QStringLiteral("paths");
        testCase.name = problem.path;
        testCase.outcome = JUnitTestCase::Outcome::Failed;
        testCase.failureType = pathProblemName(problem.kind);
        testCase.message = pathProblemText(problem);
        testCase.details = testCase.message;
        paths.cases << testCase;
    }
    // An empty suite is not added, so a run without failed paths shows its modules alone.
    if (!paths.cases.isEmpty())
        suites << paths;
    // The shard is named for the document as a whole too, which tells the results of several
    // shards apart.
    const QString command = report.shard.given ? QStringLiteral("itembench check (shard %1)").arg(shardText(report.shard))
                                               : QStringLiteral("itembench check");
    return junitDocument(command, suites);
}
