// The HTML page of one module's checks, written from results made up here:
// failures first and marked, texts escaped, multi-line notes kept, every
// picture written beside the page under the name the page links to, and a
// module that could not be checked still gets its page.
#include "ModuleReportPage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Encodes a flat single-colour picture in memory. One colour is enough because a test can tell two
// pictures apart by reading a single pixel.
QByteArray pngOf(const QSize &size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes through the pointer, so bytes has to be declared first
    // and holds the whole PNG once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The result is taken by value and then moved, so a caller's named result is copied in and stays
// usable.
CheckOutcome outcome(const QString &name, CheckResult result, qint64 ms = 1200)
{
    CheckOutcome o;
    o.name = name;
    o.result = std::move(result);
    o.durationMs = ms;
    return o;
}

// The report most tests here share. It holds one outcome of each verdict, and several tests
// compare exact text built from these values, so a change here has to be carried into their
// expected strings.
ModulePage sampleReport()
{
    ModulePage report;
    // The angle brackets and the ampersand are there for textsAreEscaped, which expects this name
    // as lib&lt;odd&gt;&amp;name.so.
    report.library = QStringLiteral("/modules/lib<odd>&name.so");
    report.hostKind = QStringLiteral("linux");
    report.exports = {QStringLiteral("PrepareStartT"), QStringLiteral("helper_function")};
    report.exportsKnown = true;
    report.missingEntryPoints = {QStringLiteral("GetMyResult")};
    report.benchVersion = QStringLiteral("1.0");
    // A fixed UTC moment, so that notesAndFacts can compare the printed date to the second.
    report.checkedAt = QDateTime(QDate(2026, 12, 15), QTime(11, 30, 5), Qt::UTC);
    report.durationMs = 4321;
    report.exitCode = 1;

    CheckResult answers = CheckResult::passed(QStringLiteral("ok 1, dont-know 2"));
    // Both pictures carry the same ending name and size and differ only in colour, which forces a
    // clash of file names that picturesBesideThePage then resolves by looking at a pixel.
    answers.pictures << CheckPicture{QStringLiteral("ok, lesson type 0"), pngOf({40, 20}, Qt::blue), 40, 20, QString()}
                     << CheckPicture{QStringLiteral("ok, lesson type 0"), pngOf({40, 20}, Qt::green), 40, 20, QString()};
    CheckResult limit = CheckResult::failed(QStringLiteral("the window ended with 2, not <1>"));
    // Six notes go in, but the three frames starting with # belong to the note before them, so the
    // page counts 6 - 3 = 3.
    limit.notes << QStringLiteral("backtrace of the crash in GetMyQuestion:")
                << QStringLiteral("#0 helper (libx.so+0x11a9) /src/module.c:12")
                << QStringLiteral("#1 GetMyQuestion (libx.so+0x1200) /src/module.c:30")
                << QStringLiteral("#2 in the host: 0x4011f0") << QStringLiteral("one line")
                << QStringLiteral("valgrind says:\n  Invalid read of size 4\n  at 0x1: helper");
    limit.pictures << CheckPicture{QStringLiteral("item limit"), pngOf({30, 10}, Qt::red), 30, 10, QString()};
    CheckResult memory = CheckResult::notApplicable(QStringLiteral("no item window was shown"));
    // The failure is added last on purpose: a page that merely kept this order would not put it
    // first.
    report.outcomes << outcome(QStringLiteral("answers"), answers) << outcome(QStringLiteral("memory"), memory)
                    << outcome(QStringLiteral("item-limit"), limit, 3500);
    return report;
}

} // namespace

// Each test builds its own report and shares no state with the others, so they can run alone or in
// any order.
class TestReportPage : public QObject {
    Q_OBJECT

private slots:
    void failuresFirstAndMarked();
    void textsAreEscaped();
    void notesAndFacts();
    void picturesBesideThePage();
    void moduleThatWasNotChecked();
    void unwritableFolder();
};

void TestReportPage::failuresFirstAndMarked()
{
    const QString html = moduleReportHtml(sampleReport(), QStringLiteral("index.html")).html;
    // The table's rows: the failure first, then passed, then not applicable.
    static const QRegularExpression row(QStringLiteral("<tr class=\"([a-z-]+)\" data-check=\"([a-z-]+)\">"));
    QStringList rows;
    // The pattern captures the class first and the check second; they are swapped here to read as
    // check:verdict, for example item-limit:failed.
    for (const QRegularExpressionMatch &match : row.globalMatch(html))
        rows << match.captured(2) + u':' + match.captured(1);
    QCOMPARE(rows, (QStringList{"item-limit:failed", "answers:passed", "memory:not-applicable"}));
    QVERIFY(html.contains(QStringLiteral("<header class=\"verdict failed\"")));
    QVERIFY(html.contains(QStringLiteral("\u2717 FAILED")));
    QVERIFY(html.contains(QStringLiteral("1 failed, 1 passed, 1 not applicable")));
    // Nothing that needs a script or the network.
    QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    // This searches the whole page, texts of the report included, so a web address added to
    // sampleReport would fail it.
    QVERIFY(!html.contains(QStringLiteral("http://")) && !html.contains(QStringLiteral("https://")));
}

void TestReportPage::textsAreEscaped()
{
    const QString html = moduleReportHtml(sampleReport(), QStringLiteral("index.html")).html;
    QVERIFY(html.contains(QStringLiteral("lib&lt;odd&gt;&amp;name.so")));
    QVERIFY(html.contains(QStringLiteral("not &lt;1&gt;")));
    QVERIFY(!html.contains(QStringLiteral("<odd>")));
}

void TestReportPage::notesAndFacts()
{
    const QString html = moduleReportHtml(sampleReport(), QStringLiteral("index.html")).html;
    // A backtrace's frames stay together under the note that introduces
    // them, one a line; a note of several lines keeps its lines; a
    // failure's notes are open, others fold.
    QVERIFY(html.contains(QStringLiteral("<li>backtrace of the crash in GetMyQuestion:<pre class=\"backtrace\">"
                                         "#0 helper (libx.so+0x11a9) /src/module.c:12\n"
                                         "#1 GetMyQuestion (libx.so+0x1200) /src/module.c:30\n"
                                         "#2 in the host: 0x4011f0</pre></li>\n<li>one line</li>")));
    QVERIFY(html.contains(QStringLiteral("<li><pre>valgrind says:\n  Invalid read of size 4\n")));
    QVERIFY(html.contains(QStringLiteral("<details open><summary>Notes (3)</summary>")));
    QVERIFY(html.contains(QStringLiteral("\u2717 GetMyResult missing")));
    QVERIFY(html.contains(QStringLiteral("<code>helper_function</code>")));
    QVERIFY(html.contains(QStringLiteral("2026-12-15 11:30:05 UTC by itembench 1.0")));
    QVERIFY(html.contains(QStringLiteral("exit status 1")));
}

void TestReportPage::picturesBesideThePage()
{
    QTemporaryDir dir;
    // Neither new nor report exists yet, so the write succeeds only if both levels are created.
    const QString folder = dir.filePath(QStringLiteral("new/report"));
    QString error;
    QVERIFY2(writeModuleReportPage(folder, sampleReport(), &error, QStringLiteral("libx.so.html")), qPrintable(error));
    QFile page(QDir(folder).filePath(QStringLiteral("libx.so.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());

    // Every picture the page shows is there, under the page's own name,
    // and two of one ending do not overwrite each other.
    static const QRegularExpression source(QStringLiteral("<img src=\"([^\"]+)\" width=\"(\\d+)\" height=\"(\\d+)\""));
    QStringList sources;
    for (const QRegularExpressionMatch &match : source.globalMatch(html)) {
        sources << match.captured(1);
        // A missing file and one that cannot be decoded both give a null image, so one check
        // covers both.
        const QImage image(QDir(folder).filePath(match.captured(1)));
        QVERIFY2(!image.isNull(), qPrintable(match.captured(1)));
        QCOMPARE(image.width(), match.captured(2).toInt());
        QCOMPARE(image.height(), match.captured(3).toInt());
    }
    // The order is that of the page, failure first. The names join the page name without .html,
    // the check and the ending, with other characters turned into hyphens: "ok, lesson type 0"
    // becomes ok-lesson-type-0, and its second picture gets -2.
    QCOMPARE(sources, (QStringList{"libx.so-item-limit-item-limit.png", "libx.so-answers-ok-lesson-type-0.png",
                                   "libx.so-answers-ok-lesson-type-0-2.png"}));
    // Green was the second picture added, so this catches an overwritten file as well as two
    // swapped ones.
    QCOMPARE(QImage(QDir(folder).filePath(sources.at(2))).pixelColor(0, 0), QColor(Qt::green));
}

void TestReportPage::moduleThatWasNotChecked()
{
    // No outcomes are added: the reason alone has to produce a failed header and leave out the
    // table of checks.
    ModulePage report;
    report.library = QStringLiteral("/modules/broken.so");
    report.notCheckedReason = QStringLiteral("/modules/broken.so: not an ELF or PE file");
    report.exitCode = 3;
    report.benchVersion = QStringLiteral("1.0");
    report.checkedAt = QDateTime::currentDateTimeUtc();
    const QString html = moduleReportHtml(report, QStringLiteral("index.html")).html;
    QVERIFY(html.contains(QStringLiteral("<header class=\"verdict failed\"")));
    QVERIFY(html.contains(QStringLiteral("not checked: /modules/broken.so: not an ELF or PE file")));
    QVERIFY(!html.contains(QStringLiteral("<table class=\"checks\"")));
}

void TestReportPage::unwritableFolder()
{
    QTemporaryDir dir;
    // A plain file stands where a parent folder would be needed, so creating file/report fails
    // even for root, whom folder permissions would not stop.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!writeModuleReportPage(dir.filePath(QStringLiteral("file/report")), sampleReport(), &error));
    QVERIFY2(error.contains(QStringLiteral("file/report")), qPrintable(error));
}

// With Qt's GUI module linked, this macro starts a GUI application, so a platform plugin must
// load; without a display, offscreen will do.
QTEST_MAIN(TestReportPage)
#include "tst_reportpage.moc"
