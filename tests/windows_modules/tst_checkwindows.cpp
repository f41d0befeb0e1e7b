// `itembench check --report` of a Windows module, as a user runs it: the
// page shows the item window as it ended, as it does for a Linux module.
#include "NativeI386.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the check command as a separate process on the dialog fixture and judges the HTML report it
// writes. figuresByEnding() cuts the page into one block per ending and collects the caption and
// image path of each figure; the test then looks endings up by name, checks the captions and loads
// the images from the report directory. That directory is temporary and goes away when the test
// function returns, so everything is read before then.
struct Figure {
    QString caption;
    QString file;
};

// The pictures of each ending on a module's page, by ending.
QMap<QString, QList<Figure>> figuresByEnding(const QString &html)
{
    QMap<QString, QList<Figure>> figures;
    // Both patterns follow the page's markup literally, so a change in the order of attributes or
    // tags there leaves endings or figures unfound.
    static const QRegularExpression ending(QStringLiteral("<div class=\"ending\" data-ending=\"([^\"]+)\">"));
    static const QRegularExpression figure(
        QStringLiteral("<img src=\"([^\"]+)\"[^>]*></a><figcaption>([^<]*)</figcaption>"));
    const QStringList blocks = html.split(QStringLiteral("<div class=\"ending\" "));
    // The first piece is the page before any ending, so it is dropped. The last block runs to the
    // end of the page.
    for (const QString &block : blocks.mid(1)) {
        // split() removed the separator, and the pattern starts with it, so it is put back before
        // matching.
        const QRegularExpressionMatch name = ending.match(QStringLiteral("<div class=\"ending\" ") + block);
        if (!name.hasMatch())
            continue;
        // The entry is created even if the block holds no figure, and blocks with the same name
        // add to one list, so a repeated ending shows up in the size checks.
        QList<Figure> &found = figures[name.captured(1)];
        for (auto it = figure.globalMatch(block); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // The page has the file before the caption while Figure has the caption first, hence
            // capture 2 before capture 1.
            found << Figure{match.captured(2), match.captured(1)};
        }
    }
    return figures;
}

} // namespace

class TestCheckWindows : public QObject {
    Q_OBJECT

private slots:
    void init();
    void picturesAsTheWindowEnded_data();
    void picturesAsTheWindowEnded();
};

void TestCheckWindows::init()
{
    SKIP_UNLESS_ROW_SIZE_CHOSEN();
}

void TestCheckWindows::picturesAsTheWindowEnded_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("32-bit") << 32;
    QTest::newRow("64-bit") << 64;
}

// Each answer's window as it ended, with the answering button drawn
// pressed, so that the answers' pictures differ; the item limit's window
// as shown and as it ended.
void TestCheckWindows::picturesAsTheWindowEnded()
{
    QFETCH(int, bits);
    const QString library = QStringLiteral(WINDOWS_FIXTURE_DIR "/item_fixture_dialog_%1.dll").arg(bits);
    QTemporaryDir report;
    QProcess check;
    check.start(QStringLiteral(ITEMBENCH_PATH), {QStringLiteral("check"), library, QStringLiteral("--only"),
                                                 QStringLiteral("answers,item-limit"), QStringLiteral("--report"),
                                                 report.path()});
    QVERIFY(check.waitForFinished(300000));
    const QString transcript = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    if (bits == 32 && !machineRunsI386Code()) {
        QCOMPARE(check.exitCode(), 3);
        return;
    }
    // Exit code 1 is accepted like 0, since the pictures are judged here and not the verdict; a
    // crash or a higher code fails with the transcript.
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() <= 1, qPrintable(transcript));
    QFile page(report.filePath(QStringLiteral("index.html")));
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(transcript));
    const QMap<QString, QList<Figure>> figures = figuresByEnding(QString::fromUtf8(page.readAll()));

    QList<QImage> answered;
    for (const char *answer : {"ok", "dont-know"}) {
        // value() gives an empty list for an ending the page lacks, so the size check fails before
        // found[0] is touched.
        const QList<Figure> found = figures.value(QStringLiteral("%1, lesson type 0").arg(QLatin1String(answer)));
        QCOMPARE(found.size(), 1);
        QVERIFY2(found[0].caption.startsWith(QStringLiteral("as it ended")), qPrintable(found[0].caption));
        const QImage picture(report.filePath(found[0].file));
        QVERIFY(!picture.isNull());
        answered << picture;
    }
    // QImage compares the pixels, so two files with the same picture would fail here.
    QVERIFY(answered[0] != answered[1]);

    const QList<Figure> limit = figures.value(QStringLiteral("item limit"));
    // The order matters too: the window as shown comes first, then as it ended.
    QCOMPARE(limit.size(), 2);
    QVERIFY2(limit[0].caption.startsWith(QStringLiteral("as shown")), qPrintable(limit[0].caption));
    QVERIFY2(limit[1].caption.startsWith(QStringLiteral("as it ended")), qPrintable(limit[1].caption));
    QVERIFY(!QImage(report.filePath(limit[1].file)).isNull());
}

QTEST_MAIN(TestCheckWindows)
#include "tst_checkwindows.moc"
