/*
 * Builds the HTML report on one library's checks and writes it to a folder with its pictures.
 * modulePageFor fills in what is known of the library itself; outcomes, duration and exit code are
 * left for its caller to add. moduleReportHtml then turns the page into text and a list of named
 * pictures without writing anything, and writeModuleReportPage puts both on disk. The small
 * helpers return either plain text, which must pass through esc, or finished markup, which must
 * not.
 */
#include "ModuleReportPage.h"
#include "ModuleText.h"

#include "CrashNotes.h"
#include "ElfExports.h"
#include "ItemEntryPoints.h"
#include "OutputFile.h"
#include "RunOutput.h" // hostKindName

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

// Light, readable on paper and on a phone; failures in red with a mark
// that survives black-and-white printing.
const char kStyle[] = R"(
:root { --failed: #b3261e; --failed-bg: #fde7e5; --passed: #1e6b34; --passed-bg: #e3f4e7;
        --na: #5f6368; --na-bg: #eef0f2; --line: #d0d4d9; }
* { box-sizing: border-box; }
body { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; color: #1f2328;
       margin: 0 auto; padding: 1rem; max-width: 70rem; }
h1 { font-size: 1.5rem; margin: 0; overflow-wrap: anywhere; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 .5rem; }
h3 { font-size: 1.05rem; margin: 0 0 .4rem; }
code, pre { font: 13px/1.4 ui-monospace, "DejaVu Sans Mono", monospace; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; background: #f6f8fa; padding: .5rem; margin: .3rem 0; }
.verdict { border-left: .5rem solid var(--passed); background: var(--passed-bg); padding: .75rem 1rem; }
.verdict.failed { border-color: var(--failed); background: var(--failed-bg); }
.verdict p { margin: .3rem 0 0; font-weight: 600; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: .35rem .5rem; border-bottom: 1px solid var(--line);
         overflow-wrap: anywhere; }
.facts th { width: 9rem; font-weight: 600; }
.checks thead th { border-bottom: 2px solid #8c959f; }
.checks td.time { white-space: nowrap; text-align: right; }
/* The check and its verdict keep their words whole; only the reason gives way
   to a long reason. */
.checks td.check, .checks td.status { white-space: nowrap; overflow-wrap: normal; }
tr.failed td { background: var(--failed-bg); }
.badge { display: inline-block; font-weight: 700; font-size: .85em; padding: 0 .4em; border-radius: .25em;
         white-space: nowrap; border: 1px solid currentColor; }
.failed .badge, .badge.failed { color: var(--failed); }
.passed .badge, .badge.passed { color: var(--passed); }
.not-applicable .badge, .badge.not-applicable { color: var(--na); }
section.check { border: 1px solid var(--line); border-left: .35rem solid var(--passed); padding: .6rem .8rem;
                margin: .8rem 0; break-inside: avoid; }
section.check.failed { border-left-color: var(--failed); }
section.check.not-applicable { border-left-color: var(--na); }
.reason { margin: .2rem 0 .4rem; overflow-wrap: anywhere; }
ul.notes { margin: .2rem 0; padding-left: 1.2rem; overflow-wrap: anywhere; }
.pictures { display: flex; flex-wrap: wrap; gap: .8rem; margin-top: .5rem; }
/* Several windows side by side; each links to its picture at full size. */
figure { margin: 0; max-width: min(100%, 25rem); break-inside: avoid; }
figure img { max-width: 100%; height: auto; border: 1px solid var(--line); display: block; }
figcaption { font-size: .85rem; color: var(--na); }
footer { margin-top: 2rem; font-size: .85rem; color: var(--na); }
@media (max-width: 40rem) {
  body { padding: .5rem; }
  .checks thead { display: none; }
  .checks tr { display: block; border-bottom: 1px solid var(--line); padding: .3rem 0; }
  .checks td { display: block; border: 0; padding: .1rem .3rem; }
  .checks td.time { text-align: left; }
  .facts th, .facts td { display: block; width: auto; border: 0; padding: .1rem .3rem; }
  .facts tr { display: block; border-bottom: 1px solid var(--line); padding: .3rem 0; }
}
@media print {
  body { max-width: none; padding: 0; font-size: 11pt; }
  a { color: inherit; text-decoration: none; }
  details > summary { display: none; }
  figure img { max-height: 9cm; width: auto; }
  .verdict, tr.failed td { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

// Applied once to each text, at the point where it enters the markup. A second pass would show the
// entities themselves to the reader.
QString esc(const QString &text)
{
    return htmlText(text);
}

// The table gives a long reason's start; its section below gives it whole.
QString tableReason(const QString &reason)
{
    // Texts up to this length stay whole. A longer one is cut at the last space up to index 300,
    // so that no word is split.
    constexpr qsizetype kShown = 300;
    if (reason.size() <= kShown)
        return reason;
    qsizetype cut = reason.lastIndexOf(QLatin1Char(' '), kShown);
    // With no space, or only an early one, the text is cut hard: if the last space is at index
    // 120, cutting there would waste most of the room, so 300 characters are kept. lastIndexOf
    // gives -1 for no space, which falls under this test too.
    if (cut < kShown / 2)
        cut = kShown;
    return reason.left(cut) + QStringLiteral(" \u2026");
}

// The names returned are the class names that the selectors in kStyle use, so a change here needs
// the same change there.
QString statusClass(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Failed:
        return QStringLiteral("failed");
    case CheckStatus::NotApplicable:
        return QStringLiteral("not-applicable");
    case CheckStatus::Passed:
        break;
    }
    return QStringLiteral("passed");
}

// Returns finished markup with its text already escaped, so callers insert it as it is.
QString badge(CheckStatus status)
{
    const QString mark = status == CheckStatus::Failed ? QStringLiteral("\u2717 ")
        : status == CheckStatus::Passed               ? QStringLiteral("\u2713 ")
                                                      : QStringLiteral("\u2013 ");
    return QStringLiteral("<span class=\"badge %1\">%2%3</span>")
        .arg(statusClass(status), mark, esc(checkStatusText(status)));
}

QString seconds(qint64 ms)
{
    // One decimal is kept: 1234 ms gives 1.2 and 40 ms gives 0.0. The no-break space holds the
    // number and its unit on one line.
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral("\u00a0s");
}

// A name fit for a file or an anchor: "ok, lesson type 0" -> "ok-lesson-type-0".
QString slug(const QString &text)
{
    // A run of other characters becomes a single dash, since a dash is added only when the last
    // character is not one. Letters outside a to z count as such characters, so different names
    // can give the same slug.
    QString out;
    for (const QChar c : text.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
        else if (!out.endsWith(u'-'))
            out += u'-';
    }
    // Only dashes at the end are removed; "(ok)" becomes "-ok".
    while (out.endsWith(u'-'))
        out.chop(1);
    // A text with no Latin letter or digit leaves nothing, and an empty anchor or file name part
    // would be of no use.
    return out.isEmpty() ? QStringLiteral("x") : out;
}

// Percent-encoding keeps characters such as a space, # or ? in a file name from ending or changing
// the link.
QString href(const QString &fileName)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

// Failed first, then passed, then not applicable; the checks' own order within each.
QList<const CheckOutcome *> failuresFirst(const QList<CheckOutcome> &outcomes)
{
    // The pointers refer to the caller's list, which must stay alive and unchanged while the
    // result is in use. Sorting them avoids copying outcomes along with their pictures.
    QList<const CheckOutcome *> ordered;
    for (const CheckOutcome &outcome : outcomes)
        ordered << &outcome;
    auto rank = [](const CheckOutcome *outcome) {
        switch (outcome->result.status) {
        case CheckStatus::Failed:
            return 0;
        case CheckStatus::Passed:
            return 1;
        case CheckStatus::NotApplicable:
            break;
        }
        return 2;
    };
    // The stable sort is what keeps the order within a rank: passed A, failed B, not applicable C,
    // failed D becomes B, D, A, C.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const CheckOutcome *a, const CheckOutcome *b) { return rank(a) < rank(b); });
    return ordered;
}

// Used for both the page title and the verdict, so they agree. A reason for not checking takes the
// place of the counts, which would all be zero without outcomes.
QString summaryText(const ModulePage &report)
{
    if (!report.notCheckedReason.isEmpty())
        return QStringLiteral("not checked: ") + report.notCheckedReason;
    const CheckSummary summary = summarize(report.outcomes);
    return QStringLiteral("%1 failed, %2 passed, %3 not applicable")
        .arg(summary.failed)
        .arg(summary.passed)
        .arg(summary.notApplicable);
}

// A nonzero exit status is enough for a failure, even with no failed check among the outcomes, so
// the page does not show a pass for a command that reported an error.
bool isFailure(const ModulePage &report)
{
    return !report.notCheckedReason.isEmpty() || report.exitCode != 0 || summarize(report.outcomes).failed > 0;
}

QString hostText(const QString &kind)
{
    if (kind == QLatin1String("linux"))
        return QStringLiteral("linux \u2014 a Linux shared object, run in itembench's Linux item host");
    if (kind == QLatin1String("windows-32"))
        return QStringLiteral("windows-32 \u2014 a 32-bit Windows DLL, run in item-host-32.exe under Wine");
    if (kind == QLatin1String("windows-64"))
        return QStringLiteral("windows-64 \u2014 a 64-bit Windows DLL, run in item-host-64.exe under Wine");
    // A kind without a description is shown by its own name, escaped because it is not one of the
    // fixed texts above.
    return esc(kind);
}

QString exportsHtml(const ModulePage &report)
{
    QStringList entries;
    // The entry points appear in the order of kItemEntryPointNames, found and missing ones mixed,
    // so the list reads the same on every page.
    for (const char *name : kItemEntryPointNames) {
        const QString entry = QLatin1String(name);
        const bool missing = report.missingEntryPoints.contains(entry);
        entries << (missing ? QStringLiteral("<span class=\"badge failed\">\u2717 %1 missing</span>").arg(esc(entry))
                            : QStringLiteral("<code>%1</code>").arg(esc(entry)));
    }
    QString html = QStringLiteral("The ten entry points: ") + entries.join(QStringLiteral(", "));
    // An empty list of exports could mean that there are none or that they were not read. This
    // flag tells the two apart, so that the page does not claim that nothing else is exported
    // without having looked.
    if (!report.exportsKnown)
        return html + QStringLiteral("<br>Other exported names are not read from this kind of file.");
    QStringList others;
    for (const QString &name : report.exports) {
        // Entry points already stand in the first list, so they are left out of this one and of
        // its count.
        if (std::none_of(kItemEntryPointNames.begin(), kItemEntryPointNames.end(),
                         [&](const char *entry) { return name == QLatin1String(entry); }))
            others << QStringLiteral("<code>%1</code>").arg(esc(name));
    }
    if (others.isEmpty())
        return html + QStringLiteral("<br>Nothing else is exported.");
    return html + QStringLiteral("<br>Also exported (%1): %2").arg(others.size()).arg(others.join(QStringLiteral(", ")));
}

// The notes as list items: a backtrace's frames, one note each, go
// together under the note that introduces them, in one block that keeps
// its lines; so does any note of several lines.
QStringList notesHtml(const QStringList &notes)
{
    QStringList items;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const QString &note = notes.at(i);
        QStringList frames;
        // Moves the outer index past the frames it takes, so they do not come up again as notes. A
        // crash note, two frames and another note give two items, the first holding both frames. A
        // frame with no note before it takes the introducing place itself.
        while (i + 1 < notes.size() && isBacktraceLine(notes.at(i + 1)))
            frames << notes.at(++i);
        if (!frames.isEmpty())
            items << QStringLiteral("<li>%1<pre class=\"backtrace\">%2</pre></li>")
                         .arg(esc(note), esc(frames.join(u'\n')));
        else if (note.contains(u'\n'))
            items << QStringLiteral("<li><pre>%1</pre></li>").arg(esc(note));
        else
            items << QStringLiteral("<li>%1</li>").arg(esc(note));
    }
    return items;
}

} // namespace

// Without a host kind the page has only the library, version and time, and moduleReportHtml leaves
// out the Host row.
ModulePage modulePageFor(const QString &library, std::optional<HostKind> hostKind)
{
    ModulePage page;
    page.library = library;
    if (hostKind) {
        page.hostKind = hostKindName(*hostKind);
        // Exports are read from ELF files only. For the other kinds exportsKnown is not set here,
        // which the exports row reports in words.
        if (*hostKind == HostKind::Linux) {
            page.exports = elfExportedNames(library);
            page.exportsKnown = true;
            for (const char *name : kItemEntryPointNames) {
                if (!page.exports.contains(QLatin1String(name)))
                    page.missingEntryPoints << QLatin1String(name);
            }
        }
    }
    page.benchVersion = QStringLiteral(ITEMBENCH_VERSION);
    // This is the time of the call, not of the first or last check. It is turned into UTC when the
    // page is rendered.
    page.checkedAt = QDateTime::currentDateTime();
    return page;
}

// Keeps the library's extension, so libfoo.so gives libfoo.so.html and foo.dll and foo.so get
// separate pages. The folder is dropped, so libraries of the same file name share a page name.
QString modulePageName(const QString &library)
{
    return QFileInfo(library).fileName() + QStringLiteral(".html");
}

ModuleReportHtml moduleReportHtml(const ModulePage &report, const QString &pageName)
{
    ModuleReportHtml out;
    // Removes only the last extension: libfoo.so.html gives libfoo.so, which starts the name of
    // each picture. Pages with different names in one folder thus keep their pictures apart.
    const QString stem = QFileInfo(pageName).completeBaseName();
    const QString moduleName = QFileInfo(report.library).fileName();
    const bool failed = isFailure(report);
    // The conversion must come first for the label to be true; the quotes make UTC literal text in
    // the format.
    const QString checkedAt = report.checkedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));

    // A reference into the result, so all that is appended below is already in what the function
    // returns.
    QString &h = out.html;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    h += QStringLiteral("<title>%1: %2 \u2014 itembench check</title>\n").arg(esc(moduleName), esc(summaryText(report)));
    h += QStringLiteral("<style>%1</style>\n</head>\n<body>\n").arg(QString::fromUtf8(kStyle));

    h += QStringLiteral("<header class=\"verdict %1\" id=\"verdict\">\n<h1>%2 %3</h1>\n<p>%4</p>\n</header>\n")
             .arg(failed ? QStringLiteral("failed") : QStringLiteral("passed"),
                  failed ? QStringLiteral("<span class=\"badge failed\">\u2717 FAILED</span>")
                         : QStringLiteral("<span class=\"badge passed\">\u2713 PASSED</span>"),
                  esc(moduleName), esc(summaryText(report)));

    if (!report.indexLink.isEmpty())
        h += QStringLiteral("<p><a href=\"%1\">All modules</a></p>\n").arg(esc(report.indexLink));
    h += QStringLiteral("<h2>Module</h2>\n<table class=\"facts\">\n");
    h += QStringLiteral("<tr><th>Library</th><td><code>%1</code></td></tr>\n").arg(esc(report.library));
    if (!report.hostKind.isEmpty())
        h += QStringLiteral("<tr><th>Host</th><td>%1</td></tr>\n").arg(hostText(report.hostKind));
    // A library that was not checked gets no exports row, as its lists may never have been filled.
    if (report.notCheckedReason.isEmpty())
        h += QStringLiteral("<tr><th>Exports</th><td>%1</td></tr>\n").arg(exportsHtml(report));
    // A negative duration means that it is not known, and the phrase is then left out.
    h += QStringLiteral("<tr><th>Checked</th><td>%1 by itembench %2%3; exit status %4</td></tr>\n")
             .arg(esc(checkedAt), esc(report.benchVersion),
                  report.durationMs >= 0 ? QStringLiteral(", in ") + seconds(report.durationMs) : QString())
             .arg(report.exitCode);
    h += QStringLiteral("</table>\n");

    if (!report.notCheckedReason.isEmpty()) {
        h += QStringLiteral("<h2>Not checked</h2>\n<p class=\"reason\">%1</p>\n").arg(esc(report.notCheckedReason));
    } else {
        // The table and the sections below use this one order. Each row links to the section whose
        // id is formed from the same slug.
        const QList<const CheckOutcome *> ordered = failuresFirst(report.outcomes);
        h += QStringLiteral("<h2>Checks</h2>\n<table class=\"checks\" id=\"checks\">\n<thead><tr><th>Check</th>"
                            "<th>Verdict</th><th>Reason</th><th>Time</th></tr></thead>\n<tbody>\n");
        for (const CheckOutcome *outcome : ordered) {
            const CheckResult &result = outcome->result;
            // Giving all the texts to one arg call replaces the markers in a single pass, so a
            // "%1" inside a reason stays as it is. With chained calls it would be taken for a
            // marker.
            h += QStringLiteral("<tr class=\"%1\" data-check=\"%2\"><td class=\"check\"><a href=\"#check-%3\">%2</a></td>"
                                "<td class=\"status\">%4</td><td>%5</td><td class=\"time\">%6</td></tr>\n")
                     .arg(statusClass(result.status), esc(outcome->name), slug(outcome->name), badge(result.status),
                          esc(tableReason(result.reason)), seconds(outcome->durationMs));
        }
        h += QStringLiteral("</tbody>\n</table>\n<h2>Details</h2>\n");

        for (const CheckOutcome *outcome : ordered) {
            const CheckResult &result = outcome->result;
            h += QStringLiteral("<section class=\"check %1\" id=\"check-%2\">\n<h3>%3 %4</h3>\n")
                     .arg(statusClass(result.status), slug(outcome->name), esc(outcome->name), badge(result.status));
            if (!result.reason.isEmpty())
                h += QStringLiteral("<p class=\"reason\">%1</p>\n").arg(esc(result.reason));
            if (!result.notes.isEmpty()) {
                // A failure's details are open; the notes of the others fold away.
                const QStringList items = notesHtml(result.notes);
                // The number shown is that of the list items, after frames were joined to their
                // note, so it can be smaller than the number of notes.
                h += QStringLiteral("<details%1><summary>Notes (%2)</summary>\n<ul class=\"notes\">\n")
                         .arg(result.status == CheckStatus::Failed ? QStringLiteral(" open") : QString())
                         .arg(items.size());
                for (const QString &item : items)
                    h += item + u'\n';
                h += QStringLiteral("</ul>\n</details>\n");
            }
            if (!result.pictures.isEmpty()) {
                h += QStringLiteral("<div class=\"pictures\">\n");
                for (const CheckPicture &picture : result.pictures) {
                    QString fileName = QStringLiteral("%1-%2-%3.png").arg(stem, slug(outcome->name), slug(picture.ending));
                    // Two endings can give the same slug, and a shared name would let one picture
                    // overwrite another. The name is compared with the pictures of all checks so
                    // far: the second gets "-2" at its end, the third "-3", until one is free.
                    for (int n = 2; std::any_of(out.pictures.begin(), out.pictures.end(),
                                                [&](const ModuleReportHtml::Picture &p) { return p.fileName == fileName; });
                         ++n)
                        fileName = QStringLiteral("%1-%2-%3-%4.png").arg(stem, slug(outcome->name), slug(picture.ending)).arg(n);
                    // Only the name and bytes are collected; writing is left to
                    // writeModuleReportPage.
                    out.pictures << ModuleReportHtml::Picture{fileName, picture.png};
                    // The picture's own size goes into the tag, so the browser can reserve its
                    // place before loading it; the style then shrinks a wide one to its column.
                    h += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" width=\"%2\" height=\"%3\" "
                                        "alt=\"The item window: %4\"></a><figcaption>%4 \u00b7 %2\u00d7%3</figcaption></figure>\n")
                             .arg(href(fileName))
                             .arg(picture.width)
                             .arg(picture.height)
                             .arg(esc(picture.ending));
                }
                h += QStringLiteral("</div>\n");
            }
            h += QStringLiteral("</section>\n");
        }
    }
    h += QStringLiteral("<footer>itembench %1 \u00b7 %2</footer>\n</body>\n</html>\n").arg(esc(report.benchVersion), esc(checkedAt));
    return out;
}

// If the folder cannot be opened, nothing is rendered, and the reason is left to
// OutputFolder::open, which gets the same error pointer.
bool writeModuleReportPage(const QString &folder, const ModulePage &report, QString *error, const QString &pageName)
{
    const std::optional<OutputFolder> dir = OutputFolder::open(folder, error);
    return dir && writeModuleReportPage(*dir, report, error, pageName);
}

bool writeModuleReportPage(const OutputFolder &dir, const ModulePage &report, QString *error, const QString &pageName)
{
    const ModuleReportHtml page = moduleReportHtml(report, pageName);
    // Adds the file's full path to the reason. The error pointer must not be null, since a failed
    // write stores its text through it.
    auto write = [&](const QString &fileName, const QByteArray &bytes) {
        QString why;
        if (dir.write(fileName, bytes, &why))
            return true;
        *error = QStringLiteral("cannot write %1: %2").arg(dir.filePath(fileName), why);
        return false;
    };
    // The pictures first, so the page never links to one that is not there.
    for (const ModuleReportHtml::Picture &picture : page.pictures) {
        // Stops at the first failure. Pictures written before it stay in the folder, and the page
        // is not written by this call.
        if (!write(picture.fileName, picture.png))
            return false;
    }
    return write(pageName, page.html.toUtf8());
}
