/*
 * Writes the HTML report of a run over several modules: a page for each module in a numbered
 * folder, then an index that links to them. writeModulesHtml fills a ModulePage from each module
 * and hands it to writeModuleReportPage; once they are written, indexPage builds the table from
 * the same report. The writer, the index links and modulePagePath all take the folder name from
 * moduleFolder, which keeps links and files in step.
 */
#include "ModulesHtml.h"

#include "ModuleReportPage.h"
#include "ModuleText.h"
#include "OutputFile.h"
#include "ReportStyle.h"
#include "RunOutput.h" // hostKindName

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString escaped(const QString &text)
{
    return htmlText(text);
}

// The module's own folder in the report: its number in the whole list
// and its file name, so that shards' reports never clash.
QString moduleFolder(const ModuleReport &module)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    // Number 3 and "lib x.so" give 0003-lib_x.so. Four digits is a minimum width, so 12345 keeps
    // all five.
    return QStringLiteral("%1-%2").arg(module.number, 4, 10, QLatin1Char('0')).arg(QFileInfo(module.module.path).fileName().replace(unsafe, QStringLiteral("_")));
}

QString page(const QString &title, const QString &body)
{
    // The three arguments go in with one call, so a percent sign in the style sheet or the body is
    // never read as a place marker. The title is escaped here; the body has to be finished markup.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n%3</body>\n</html>\n")
        .arg(escaped(title), reportStyleSheet(), body);
}

// Why a module failed, in one cell: why it could not be checked, or its
// first failed check and how many more failed.
QString moduleReason(const ModuleReport &module)
{
    // The first cause that applies is shown: not checked, then a start error, then the failed
    // checks. With none of them the result is empty and the cell stays blank.
    if (!module.notChecked.isEmpty())
        return QStringLiteral("not checked: ") + module.notChecked;
    if (!module.verdict.startError.isEmpty())
        return module.verdict.startError;
    QString first;
    int failed = 0;
    for (const CheckOutcome &outcome : module.outcomes) {
        if (outcome.result.status != CheckStatus::Failed)
            continue;
        if (failed++ == 0)
            first = QStringLiteral("%1: %2").arg(outcome.name, tableReason(outcome.result.reason));
    }
    // Three failed checks add "(and 2 more failed checks)"; with two, one more is left and the
    // plural s is dropped.
    if (failed > 1)
        first += QStringLiteral(" (and %1 more failed check%2)").arg(failed - 1).arg(failed == 2 ? QString() : QStringLiteral("s"));
    return first;
}

QString checksText(const ModuleReport &module)
{
    // A dash, since zeros would look like the counts of checks that ran.
    if (!module.notChecked.isEmpty())
        return QStringLiteral("\u2014");
    const CheckSummary summary = summarize(module.outcomes);
    return QStringLiteral("<span>%1 failed</span>, <span>%2 passed</span>, <span>%3 not applicable</span>")
        .arg(summary.failed)
        .arg(summary.passed)
        .arg(summary.notApplicable);
}

// The file name as the link, its folder as given below it.
QString moduleCell(const ModuleReport &module)
{
    // The slash is added after the encoding, which would have turned it into %2F.
    const QString link = QString::fromLatin1(QUrl::toPercentEncoding(moduleFolder(module))) + QStringLiteral("/index.html");
    const QFileInfo file(module.module.path);
    // Cut off by length, so the folder stays as it was given, final slash included: build/libx.so
    // loses 7 of its 13 characters and leaves build/. A bare file name leaves nothing and gets no
    // folder line.
    const QString folder = module.module.path.left(module.module.path.size() - file.fileName().size());
    return QStringLiteral("<a href=\"%1\">%2</a>%3")
        .arg(escaped(link), escaped(file.fileName()),
             folder.isEmpty() ? QString() : QStringLiteral("<div class=\"folder\">%1</div>").arg(escaped(folder)));
}


QString indexPage(const ModulesReport &report)
{
    int failedModules = 0;
    for (const ModuleReport &module : report.modules)
        failedModules += module.failed();
    bool pathsFailed = false;
    for (const PathProblem &problem : report.problems)
        pathsFailed = pathsFailed || problem.isFailure();
    // A failed path or a non-zero exit code marks the page as failed even when each module passed.
    const bool failed = report.exitCode != 0 || failedModules > 0 || pathsFailed;
    // modulesTotalText ends in a line break, which the title and the header do without.
    const QString total = modulesTotalText(report).trimmed();

    QString body = QStringLiteral("<header class=\"verdict %1\" id=\"verdict\">\n<h1>%2 itembench check</h1>\n<p>%3</p>\n</header>\n")
                       .arg(failed ? QStringLiteral("failed") : QStringLiteral("passed"),
                            failed ? QStringLiteral("<span class=\"badge failed\">\u2717 FAILED</span>")
                                   : QStringLiteral("<span class=\"badge passed\">\u2713 PASSED</span>"),
                            escaped(total));
    body += QStringLiteral("<table class=\"facts\">\n<tr><th>Checked</th><td>%1 by itembench %2; exit status %3</td></tr>\n")
                .arg(escaped(reportTimeText(QDateTime::currentDateTime())), QStringLiteral(ITEMBENCH_VERSION))
                .arg(report.exitCode);
    if (report.shard.given)
        body += QStringLiteral("<tr><th>Shard</th><td>%1 of %2: %3 of %4 modules</td></tr>\n")
                    .arg(report.shard.index)
                    .arg(report.shard.count)
                    .arg(report.modules.size())
                    .arg(report.modulesInAllShards);
    body += QStringLiteral("</table>\n");
    QString problems;
    // Problems that do not fail the run are listed too, without the failed class.
    for (const PathProblem &problem : report.problems)
        problems += QStringLiteral("<li%1>%2</li>\n")
                        .arg(problem.isFailure() ? QStringLiteral(" class=\"failed\"") : QString(),
                             escaped(pathProblemText(problem)));
    if (!problems.isEmpty())
        body += QStringLiteral("<h2>Paths</h2>\n<ul class=\"notes\">\n%1</ul>\n").arg(problems);
    body += QStringLiteral("<h2>Modules</h2>\n<table class=\"modules\" id=\"modules\">\n<thead><tr><th>Module</th>"
                           "<th>Host</th><th>Verdict</th><th>Checks</th><th>Reason</th></tr></thead>\n<tbody>\n");
    // Failed modules first: they are what the page is read for.
    QList<const ModuleReport *> order;
    // Two passes keep the report's own order within each group. The pointers refer to
    // report.modules, so nothing is copied.
    for (const ModuleReport &module : report.modules)
        if (module.failed())
            order << &module;
    for (const ModuleReport &module : report.modules)
        if (!module.failed())
            order << &module;
    for (const ModuleReport *module : order) {
        const QString status = module->failed() ? QStringLiteral("failed") : QStringLiteral("passed");
        // status is both the CSS class and the word in the badge. The module cell and the counts
        // go in as markup; the reason is plain text and has to be escaped.
        body += QStringLiteral("<tr class=\"%1\"><td class=\"module\">%2</td><td class=\"host\">%3</td>"
                               "<td class=\"status\"><span class=\"badge %1\">%4 %1</span></td><td class=\"counts\">%5</td>"
                               "<td class=\"reason\">%6</td></tr>\n")
                    .arg(status, moduleCell(*module),
                         module->module.hostKind ? hostKindName(*module->module.hostKind) : QStringLiteral("\u2014"),
                         module->failed() ? QStringLiteral("\u2717") : QStringLiteral("\u2713"), checksText(*module),
                         escaped(moduleReason(*module)));
    }
    body += QStringLiteral("</tbody>\n</table>\n<footer>itembench %1</footer>\n").arg(QStringLiteral(ITEMBENCH_VERSION));
    return page(QStringLiteral("itembench check: ") + total, body);
}

} // namespace

QString modulePagePath(const ModuleReport &module)
{
    return moduleFolder(module) + QStringLiteral("/index.html");
}

bool writeModulesHtml(const QString &dir, const ModulesReport &report, QString *error)
{
    const std::optional<OutputFolder> folder = OutputFolder::open(dir, error);
    if (!folder)
        return false;
    // The index comes after the module pages, so a failure on the way leaves no new index with
    // links to pages that are not there.
    for (const ModuleReport &module : report.modules) {
        ModulePage page = modulePageFor(module.module.absolutePath, module.module.hostKind);
        // Module folders lie directly in the report's folder, one step below the index.
        page.indexLink = QStringLiteral("../index.html");
        page.outcomes = module.outcomes;
        page.exitCode = module.verdict.exitCode;
        page.notCheckedReason = module.notChecked;
        page.seed = report.seed;
        const std::optional<OutputFolder> moduleDir = folder->subfolder(moduleFolder(module), error);
        // No page name is passed: the default, index.html, is the name the index links to.
        if (!moduleDir || !writeModuleReportPage(*moduleDir, page, error))
            return false;
    }
    QString why;
    if (folder->write(QStringLiteral("index.html"), indexPage(report).toUtf8(), &why))
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(folder->filePath(QStringLiteral("index.html")), why);
    return false;
}
