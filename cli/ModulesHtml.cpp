/*
 * Writes the check's report as a folder of HTML pages: an index.html with a table of the modules,
 * and a subfolder with a page for each of them. writeModulesHtml opens the folder, writes the
 * module pages and then the index, and gives up at the first failure. The name from moduleFolder
 * joins the parts: the subfolder, the link in the index and modulePagePath all use it, so it must
 * give the same result for the same module each time.
 */
#include "ModulesHtml.h"

#include "ModuleReportPage.h"
#include "ModuleText.h"
#include "OutputFile.h"
#include "RunOutput.h" // hostKindName

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Paths, problems and verdicts pass through here on their way into markup; page() escapes its
// title but not its body.
QString escaped(const QString &text)
{
    return htmlText(text);
}

// Failed rows are red at a glance, and stay told apart when printed in
// black and white by their words.
const char *kStyle = R"(<style>
body { font-family: sans-serif; margin: 1em; max-width: 70em; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #999; padding: 0.3em 0.5em; text-align: left; vertical-align: top; }
td.number { text-align: right; }
tr.failed td { background: #fdd; }
tr.passed td.verdict { color: #060; }
tr.failed td.verdict { color: #a00; font-weight: bold; }
td.path { word-break: break-all; }
</style>
)";

// The body is put in as markup, so callers escape what they build it from. The three values go in
// with one arg call, which keeps a percent sign in the style or the body from being read as a
// place marker.
QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>%1</title>\n%2</head>\n<body>\n%3</body>\n</html>\n")
        .arg(escaped(title), QLatin1String(kStyle), body);
}

// The module's own folder in the report: its number in the whole list
// and its file name, so that shards' reports never clash.
QString moduleFolder(const ModuleReport &module)
{
    // Other characters become underscores, so the name can stand in a link unescaped: number 7
    // with the file "my item.so" gives "0007-my_item.so". Numbers above 9999 simply take more
    // digits.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return QStringLiteral("%1-%2").arg(module.number, 4, 10, QLatin1Char('0')).arg(QFileInfo(module.module.path).fileName().replace(unsafe, QStringLiteral("_")));
}

// Builds the page from the top down: time, shard, total, path problems, then the table. The shard
// line and the problem list appear only when there is something to say.
QString indexPage(const ModulesReport &report)
{
    QString body = QStringLiteral("<h1>itembench check</h1>\n<p>%1</p>\n")
                       .arg(escaped(QDateTime::currentDateTime().toString(Qt::ISODate)));
    if (report.shard.given)
        body += QStringLiteral("<p>Shard %1 of %2: %3 of %4 modules.</p>\n")
                    .arg(report.shard.index)
                    .arg(report.shard.count)
                    .arg(report.modules.size())
                    .arg(report.modulesInAllShards);
    body += QStringLiteral("<p>%1</p>\n").arg(escaped(modulesTotalText(report).trimmed()));
    QString problems;
    for (const PathProblem &problem : report.problems)
        problems += QStringLiteral("<li>%1</li>\n").arg(escaped(pathProblemText(problem)));
    if (!problems.isEmpty())
        body += QStringLiteral("<ul>\n%1</ul>\n").arg(problems);
    body += QStringLiteral("<table>\n<tr><th>Module</th><th>Host</th><th>Verdict</th><th>Passed</th><th>Failed</th>"
                           "<th>Not applicable</th></tr>\n");
    // Failed modules first: they are what the page is read for.
    QList<const ModuleReport *> order;
    // Two passes keep the list's order within each group: if modules 2 and 4 of four failed, the
    // rows are 2, 4, 1, 3. The pointers stay valid because the report is not changed meanwhile.
    for (const ModuleReport &module : report.modules)
        if (module.failed())
            order << &module;
    for (const ModuleReport &module : report.modules)
        if (!module.failed())
            order << &module;
    for (const ModuleReport *module : order) {
        const CheckSummary summary = summarize(module->outcomes);
        // The reason for not checking is asked for first, so the row shows it rather than a bare
        // "failed". The row's colour follows failed() alone.
        const QString verdict = !module->notChecked.isEmpty() ? QStringLiteral("not checked: ") + module->notChecked
                                : module->failed()            ? QStringLiteral("failed")
                                                              : QStringLiteral("passed");
        // All eight values go in with one call, so a path that holds "%5" is shown as it is. A
        // module without a host kind gets a dash.
        body += QStringLiteral("<tr class=\"%1\"><td class=\"path\"><a href=\"%2/index.html\">%3</a></td><td>%4</td>"
                               "<td class=\"verdict\">%5</td><td class=\"number\">%6</td><td class=\"number\">%7</td>"
                               "<td class=\"number\">%8</td></tr>\n")
                    .arg(module->failed() ? QStringLiteral("failed") : QStringLiteral("passed"),
                         moduleFolder(*module), escaped(module->module.path),
                         module->module.hostKind ? hostKindName(*module->module.hostKind) : QStringLiteral("\u2014"),
                         escaped(verdict), QString::number(summary.passed), QString::number(summary.failed),
                         QString::number(summary.notApplicable));
    }
    body += QStringLiteral("</table>\n");
    return page(QStringLiteral("itembench check"), body);
}

} // namespace

// Relative to the report folder, with forward slashes on each platform.
QString modulePagePath(const ModuleReport &module)
{
    return moduleFolder(module) + QStringLiteral("/index.html");
}

bool writeModulesHtml(const QString &dir, const ModulesReport &report, QString *error)
{
    const std::optional<OutputFolder> folder = OutputFolder::open(dir, error);
    if (!folder)
        return false;
    for (const ModuleReport &module : report.modules) {
        ModulePage page = modulePageFor(module.module.absolutePath, module.module.hostKind);
        // Module pages lie one folder below the index, hence the step up.
        page.indexLink = QStringLiteral("../index.html");
        page.outcomes = module.outcomes;
        page.exitCode = module.verdict.exitCode;
        // A module that would not load arrives with its outcomes cleared, so this reason is what
        // its page has to tell.
        page.notCheckedReason = module.notChecked;
        const std::optional<OutputFolder> moduleDir = folder->subfolder(moduleFolder(module), error);
        if (!moduleDir || !writeModuleReportPage(*moduleDir, page, error))
            return false;
    }
    // Kept apart from error because the message puts the file's path before the cause; the earlier
    // calls fill error themselves.
    QString why;
    if (folder->write(QStringLiteral("index.html"), indexPage(report).toUtf8(), &why))
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(folder->filePath(QStringLiteral("index.html")), why);
    return false;
}
