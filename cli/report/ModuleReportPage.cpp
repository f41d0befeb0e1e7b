/*
 * Turns the results of one module's checks into an HTML page and writes it, with its window
 * pictures, into a folder. modulePageFor makes a ModulePage from what is known before the checks;
 * the caller adds outcomes, exit code and timing, then calls writeModuleReportPage. That calls
 * moduleReportHtml, which writes nothing to disk: it builds the markup from small helpers and
 * collects the pictures under the file names the markup links to. The pictures are then written
 * one by one, and the page last.
 */
#include "ModuleReportPage.h"
#include "ModuleText.h"

#include "CrashNotes.h"
#include "ElfExports.h"
#include "ItemEntryPoints.h"
#include "OutputFile.h"
#include "ReportStyle.h"
#include "RunOutput.h" // hostKindName

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

// Text from a module, a path or a check goes through here once on its way into markup. The results
// of badge, hostText, exportsHtml, notesHtml and endingsHtml are markup already: escaping them
// again would show their tags as text.
QString esc(const QString &text)
{
    return htmlText(text);
}

} // namespace

// Works on plain text, before escaping, so the cut cannot split an HTML entity. The result has at
// most 302 characters: 300 of the reason, then a space and the ellipsis.
QString tableReason(const QString &reason)
{
    constexpr qsizetype kShown = 300;
    if (reason.size() <= kShown)
        return reason;
    // The search runs backwards from index 300, so a space exactly there leaves 300 whole
    // characters. With the last space at 290, the first 290 characters are kept.
    qsizetype cut = reason.lastIndexOf(QLatin1Char(' '), kShown);
    // No space found gives -1, and a space before index 150 would throw away more than half of
    // what fits; both cases cut at 300, even inside a word.
    if (cut < kShown / 2)
        cut = kShown;
    return reason.left(cut) + QStringLiteral(" \u2026");
}

namespace {

// These are CSS class names, put unescaped into badges, table rows and sections, so they have to
// stay free of spaces and quotes.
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

// Mark, class and words all come from the one status, so they cannot disagree.
QString badge(CheckStatus status)
{
    const QString mark = status == CheckStatus::Failed ? QStringLiteral("\u2717 ")
        : status == CheckStatus::Passed               ? QStringLiteral("\u2713 ")
                                                      : QStringLiteral("\u2013 ");
    return QStringLiteral("<span class=\"badge %1\">%2%3</span>")
        .arg(statusClass(status), mark, esc(checkStatusText(status)));
}

// Dividing by 1000.0 keeps the fraction: 1234 ms gives 1.2 s. The no-break space stops a narrow
// table cell from putting the unit on a line of its own.
QString seconds(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral("\u00a0s");
}

// A name fit for a file or an anchor: "ok, lesson type 0" -> "ok-lesson-type-0".
QString slug(const QString &text)
{
    QString out;
    // A run of other characters becomes one dash, since the second finds out already ending in a
    // dash: the comma and space in "ok, lesson" add just one. Different texts can come out equal
    // ("a b" and "a-b"), so a caller that needs unique names has to see to it, as endingsHtml
    // does.
    for (const QChar c : text.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
        else if (!out.endsWith(u'-'))
            out += u'-';
    }
    while (out.endsWith(u'-'))
        out.chop(1);
    // Text without an ASCII letter or digit has been reduced to nothing by now; the x keeps file
    // names and anchors from having an empty part.
    return out.isEmpty() ? QStringLiteral("x") : out;
}

// Encodes a slash too, so it takes a single file name, not a path. The encoded bytes are plain
// ASCII, which makes the Latin-1 conversion exact.
QString href(const QString &fileName)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

// Failed first, then passed, then not applicable; the checks' own order within each.
QList<const CheckOutcome *> failuresFirst(const QList<CheckOutcome> &outcomes)
{
    // Pointers into the caller's list, not copies: that list has to outlive the result and stay
    // unchanged while it is used.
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
    // The sort must be stable, because rank makes checks of one status equal: passed A, failed B,
    // not applicable C, failed D comes out as B, D, A, C.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const CheckOutcome *a, const CheckOutcome *b) { return rank(a) < rank(b); });
    return ordered;
}

// Plain text, which the callers escape. A reason for not checking wins over the counts, which
// would read as three zeros when no check ran.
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

// One of the three is enough. The exit code is tested on its own, so a run that ended badly shows
// as failed even when its outcomes list no failed check.
bool isFailure(const ModulePage &report)
{
    return !report.notCheckedReason.isEmpty() || report.exitCode != 0 || summarize(report.outcomes).failed > 0;
}

// Returns markup. The fixed texts hold nothing that needs escaping in a table cell, so just the
// fallback for an unknown kind is escaped.
QString hostText(const QString &kind)
{
    if (kind == QLatin1String("linux"))
        return QStringLiteral("linux \u2014 a Linux shared object, run in itembench's Linux item host");
    if (kind == QLatin1String("windows-32"))
        return QStringLiteral("windows-32 \u2014 a 32-bit Windows DLL, run in item-host-32.exe under Wine");
    if (kind == QLatin1String("windows-64"))
        return QStringLiteral("windows-64 \u2014 a 64-bit Windows DLL, run in item-host-64.exe under Wine");
    return esc(kind);
}

QString exportsHtml(const ModulePage &report)
{
    QStringList entries;
    // Runs through the known names, not the exported ones, so a missing entry point still gets its
    // place in the list.
    for (const char *name : kItemEntryPointNames) {
        const QString entry = QLatin1String(name);
        const bool missing = report.missingEntryPoints.contains(entry);
        entries << (missing ? QStringLiteral("<span class=\"badge failed\">\u2717 %1 missing</span>").arg(esc(entry))
                            : QStringLiteral("<code>%1</code>").arg(esc(entry)));
    }
    // The number is written out as a word: a change to the length of kItemEntryPointNames has to
    // change this text too.
    QString html = QStringLiteral("The ten entry points: ") + entries.join(QStringLiteral(", "));
    // Without this test an empty exports list would be read as a library that exports nothing
    // else.
    if (!report.exportsKnown)
        return html + QStringLiteral("<br>Other exported names are not read from this kind of file.");
    QStringList others;
    for (const QString &name : report.exports) {
        if (std::none_of(kItemEntryPointNames.begin(), kItemEntryPointNames.end(),
                         [&](const char *entry) { return name == QLatin1String(entry); }))
            others << QStringLiteral("<code>%1</code>").arg(esc(name));
    }
    if (others.isEmpty())
        return html + QStringLiteral("<br>Nothing else is exported.");
    // The count is put in first, so that a percent sign in an exported name is never taken for a
    // place marker.
    return html + QStringLiteral("<br>Also exported (%1): %2").arg(others.size()).arg(others.join(QStringLiteral(", ")));
}

// The notes as list items: a backtrace's frames, one note each, go
// together under the note that introduces them, in one block that keeps
// its lines; so does any note of several lines.
QStringList notesHtml(const QStringList &notes)
{
    QStringList items;
    // The inner loop moves i over the frames it takes, so the outer step lands on the first note
    // after them. A crash note, two frames and a closing note give two items. A backtrace line
    // with no note before it serves as the introducing note itself.
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const QString &note = notes.at(i);
        QStringList frames;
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

// The endings a check drove, in the order it met them: the pictures
// taken there and what the module returned.
QStringList endingNames(const CheckResult &result)
{
    // Endings with pictures come first: pictures for A and B and returned lines for A and C give
    // A, B, C. An ending in both lists appears once, so endingsHtml can join its pictures and
    // lines in one block.
    QStringList names;
    for (const CheckPicture &picture : result.pictures)
        if (!names.contains(picture.ending))
            names << picture.ending;
    for (const CheckReturned &returned : result.returned)
        if (!names.contains(returned.ending))
            names << returned.ending;
    return names;
}

// Each ending a block of its own: the window's pictures beside the
// sixteen report lines the module's getters gave there. The pictures'
// files are added to files, named after the page and unique in it.
QString endingsHtml(const CheckOutcome &outcome, const QString &stem, QList<ModuleReportHtml::Picture> &files)
{
    const CheckResult &result = outcome.result;
    QString h = QStringLiteral("<div class=\"endings\">\n");
    for (const QString &ending : endingNames(result)) {
        h += QStringLiteral("<div class=\"ending\" data-ending=\"%1\">\n<h4>%1</h4>\n<div class=\"ending-body\">\n")
                 .arg(esc(ending));
        // Gathered apart from h, so that an ending with returned lines but no picture gets no
        // empty pictures block.
        QString figures;
        for (const CheckPicture &picture : result.pictures) {
            if (picture.ending != ending)
                continue;
            // On index.html the check "answers" and the ending "ok, lesson type 0" give
            // index-answers-ok-lesson-type-0; a moment, when there is one, adds its slug after
            // another dash.
            const QString base = QStringLiteral("%1-%2-%3").arg(stem, slug(outcome.name), slug(picture.ending))
                + (picture.moment.isEmpty() ? QString() : u'-' + slug(picture.moment));
            QString fileName = base + QStringLiteral(".png");
            // files holds the pictures of the whole page, earlier checks included, so this catches
            // equal names from anywhere on it. The first clash on a base gets -2, the next -3.
            for (int n = 2; std::any_of(files.begin(), files.end(),
                                        [&](const ModuleReportHtml::Picture &p) { return p.fileName == fileName; });
                 ++n)
                fileName = QStringLiteral("%1-%2.png").arg(base).arg(n);
            files << ModuleReportHtml::Picture{fileName, picture.png};
            // The ending is already the block's heading, so the caption gives the moment where
            // there is one.
            const QString caption = picture.moment.isEmpty() ? picture.ending : picture.moment;
            figures += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" width=\"%2\" height=\"%3\" "
                                      "alt=\"The item window: %4\"></a><figcaption>%5 \u00b7 %2\u00d7%3</figcaption></figure>\n")
                           .arg(href(fileName))
                           .arg(picture.width)
                           .arg(picture.height)
                           .arg(esc(picture.ending + (picture.moment.isEmpty() ? QString() : u' ' + picture.moment)),
                                esc(caption));
        }
        if (!figures.isEmpty())
            h += QStringLiteral("<div class=\"pictures\">\n") + figures + QStringLiteral("</div>\n");
        for (const CheckReturned &returned : result.returned) {
            if (returned.ending != ending)
                continue;
            h += QStringLiteral("<div class=\"returned\">");
            if (returned.lines.isEmpty())
                h += QStringLiteral("<p>%1</p>").arg(esc(returned.missing));
            else
                h += QStringLiteral("<pre title=\"What the module returned: the report lines of a run\">%1</pre>")
                         .arg(esc(returned.lines.join(u'\n')));
            h += QStringLiteral("</div>\n");
        }
        // Closes ending-body and ending, both opened at the top of the loop; the outer endings
        // block is closed after the last ending.
        h += QStringLiteral("</div>\n</div>\n");
    }
    return h + QStringLiteral("</div>\n");
}

} // namespace

// Outcomes, exit code, duration and seed keep their defaults here and are left to the caller.
ModulePage modulePageFor(const QString &library, std::optional<HostKind> hostKind)
{
    ModulePage page;
    page.library = library;
    if (hostKind) {
        page.hostKind = hostKindName(*hostKind);
        // Exported names are read for the Linux kind alone; for the Windows kinds exportsKnown
        // stays false and missingEntryPoints empty, so no entry point is marked as missing.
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
    page.checkedAt = QDateTime::currentDateTime();
    return page;
}

QString modulePageName(const QString &library)
{
    // The suffix is added to the whole name, so item.so and item.dll get different pages in one
    // folder.
    return QFileInfo(library).fileName() + QStringLiteral(".html");
}

ModuleReportHtml moduleReportHtml(const ModulePage &report, const QString &pageName)
{
    ModuleReportHtml out;
    // Drops just the last suffix: libx.so.html gives libx.so, index.html gives index. Pages that
    // share a folder thus give their pictures different prefixes.
    const QString stem = QFileInfo(pageName).completeBaseName();
    const QString moduleName = QFileInfo(report.library).fileName();
    const bool failed = isFailure(report);
    const QString checkedAt = reportTimeText(report.checkedAt);

    QString &h = out.html;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    h += QStringLiteral("<title>%1: %2 \u2014 itembench check</title>\n").arg(esc(moduleName), esc(summaryText(report)));
    h += QStringLiteral("<style>%1</style>\n</head>\n<body>\n").arg(reportStyleSheet());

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
    if (report.notCheckedReason.isEmpty())
        h += QStringLiteral("<tr><th>Exports</th><td>%1</td></tr>\n").arg(exportsHtml(report));
    // The duration is one argument that brings its own comma, so leaving it out leaves no stray
    // punctuation.
    h += QStringLiteral("<tr><th>Checked</th><td>%1 by itembench %2%3; exit status %4</td></tr>\n")
             .arg(esc(checkedAt), esc(report.benchVersion),
                  report.durationMs >= 0 ? QStringLiteral(", in ") + seconds(report.durationMs) : QString())
             .arg(report.exitCode);
    // The seed may be set although this module never ran the inputs check, as writeModulesHtml
    // sets it for each module, so its presence alone is not enough.
    if (report.seed && std::any_of(report.outcomes.begin(), report.outcomes.end(),
                                   [](const CheckOutcome &outcome) { return outcome.name == QLatin1String("inputs"); }))
        h += QStringLiteral("<tr><th>Inputs seed</th><td id=\"seed\"><code>%1</code> \u2014 <code>--seed %1</code> draws "
                            "the inputs check's random records again</td></tr>\n")
                 .arg(*report.seed);
    h += QStringLiteral("</table>\n");

    if (!report.notCheckedReason.isEmpty()) {
        h += QStringLiteral("<h2>Not checked</h2>\n<p class=\"reason\">%1</p>\n").arg(esc(report.notCheckedReason));
    } else {
        const QList<const CheckOutcome *> ordered = failuresFirst(report.outcomes);
        h += QStringLiteral("<h2>Checks</h2>\n<table class=\"checks\" id=\"checks\">\n<thead><tr><th>Check</th>"
                            "<th>Verdict</th><th>Reason</th><th>Time</th></tr></thead>\n<tbody>\n");
        for (const CheckOutcome *outcome : ordered) {
            const CheckResult &result = outcome->result;
            // The link's target is the section id made below from the same slug; change one and
            // the other has to follow.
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
                // Counts the list items, not the notes: a crash note with two frames counts as
                // one.
                h += QStringLiteral("<details%1><summary>Notes (%2)</summary>\n<ul class=\"notes\">\n")
                         .arg(result.status == CheckStatus::Failed ? QStringLiteral(" open") : QString())
                         .arg(items.size());
                for (const QString &item : items)
                    h += item + u'\n';
                h += QStringLiteral("</ul>\n</details>\n");
            }
            // File names are chosen while the markup is made and kept in out.pictures, so links
            // and files come from the same value.
            if (!result.pictures.isEmpty() || !result.returned.isEmpty())
                h += endingsHtml(*outcome, stem, out.pictures);
            h += QStringLiteral("</section>\n");
        }
    }
    h += QStringLiteral("<footer>itembench %1 \u00b7 %2</footer>\n</body>\n</html>\n").arg(esc(report.benchVersion), esc(checkedAt));
    return out;
}

bool writeModuleReportPage(const QString &folder, const ModulePage &report, QString *error, const QString &pageName)
{
    const std::optional<OutputFolder> dir = OutputFolder::open(folder, error);
    return dir && writeModuleReportPage(*dir, report, error, pageName);
}

bool writeModuleReportPage(const OutputFolder &dir, const ModulePage &report, QString *error, const QString &pageName)
{
    const ModuleReportHtml page = moduleReportHtml(report, pageName);
    // error is written through without a test, so it has to point to a string. The first failure
    // ends the writing, and nothing here removes the files written before it.
    auto write = [&](const QString &fileName, const QByteArray &bytes) {
        QString why;
        if (dir.write(fileName, bytes, &why))
            return true;
        *error = QStringLiteral("cannot write %1: %2").arg(dir.filePath(fileName), why);
        return false;
    };
    // The pictures first, so the page never links to one that is not there.
    for (const ModuleReportHtml::Picture &picture : page.pictures) {
        if (!write(picture.fileName, picture.png))
            return false;
    }
    // UTF-8, to match the charset the page declares.
    return write(pageName, page.html.toUtf8());
}
