// The HTML report of `itembench check` on a failing module, opened in a
// real browser (Debian's chromium, headless): the verdict table as the
// browser reads it, every picture loaded at the item window's size, no
// link that leads nowhere, a page that fits a narrow window, a rendering
// that is not blank and shows the failure in red, and a printout.
//
// The browser keeps all its files in a temporary folder, so the test runs
// the same as root and as any other user.
#include "CheckProcess.h"
#include "ModuleReportPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Appended to a copy of the page: what the browser made of it, as JSON
// in a <pre> that --dump-dom prints. The report itself has no script.
const char kProbe[] = R"(<script>
window.addEventListener('load', () => {
  const images = [...document.images];
  const out = { rows: [], images: [], broken: [],
                scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth };
  for (const tr of document.querySelectorAll('#checks tbody tr'))
    out.rows.push({ check: tr.dataset.check, status: tr.className,
                    verdict: tr.querySelector('.badge').textContent,
                    checkLines: tr.cells[0].querySelector('a').getClientRects().length,
                    verdictLines: tr.querySelector('.badge').getClientRects().length,
                    background: getComputedStyle(tr.cells[0]).backgroundColor });
  for (const img of images)
    out.images.push({ src: img.getAttribute('src'), loaded: img.complete && img.naturalWidth > 0,
                      width: img.naturalWidth, height: img.naturalHeight });
  for (const a of document.querySelectorAll('a[href]')) {
    const href = a.getAttribute('href');
    const fine = href.startsWith('#') ? document.getElementById(href.slice(1)) !== null
                                      : images.some(i => i.getAttribute('src') === href && i.naturalWidth > 0);
    if (!fine) out.broken.push(href);
  }
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
});
</script>
)";

QString chromiumProgram()
{
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

struct Browser {
    QTemporaryDir home;
    QString program = chromiumProgram();
    QString error;

    // Runs the browser headless on file with extra flags; its standard output.
    QByteArray run(const QString &file, const QStringList &flags, int waitMs = 90000)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Everything it writes stays in the temporary folder.
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            environment.insert(QLatin1String(variable), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        process.setProcessEnvironment(environment);
        process.setStandardErrorFile(home.filePath(QStringLiteral("chromium.log")));
        QStringList arguments{QStringLiteral("--headless"),
                              QStringLiteral("--no-sandbox"),
                              QStringLiteral("--disable-gpu"),
                              QStringLiteral("--disable-dev-shm-usage"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("--hide-scrollbars"),
                              QStringLiteral("--user-data-dir=") + home.filePath(QStringLiteral("profile")),
                              QStringLiteral("--crash-dumps-dir=") + home.filePath(QStringLiteral("crashes"))};
        arguments << flags << QUrl::fromLocalFile(file).toString();
        process.start(program, arguments);
        if (!process.waitForFinished(waitMs)) {
            process.kill();
            process.waitForFinished();
            error = QStringLiteral("chromium did not finish");
            return QByteArray();
        }
        QFile log(home.filePath(QStringLiteral("chromium.log")));
        log.open(QIODevice::ReadOnly);
        error = QString::fromUtf8(log.readAll().right(2000));
        return process.readAllStandardOutput();
    }
};

QString unescaped(QString text)
{
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace

class TestReportInBrowser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void browserReadsTheVerdicts();
    void fitsANarrowWindow();
    void renderingShowsTheFailure();
    void printsToPdf();
    void longReasonsLeaveTheChecksReadable();

private:
    // What the probe found in page (the check's report by default) with
    // the browser's window that wide.
    QJsonObject probe(int windowWidth, const QString &page = QString());

    QTemporaryDir reportDir_;
    QString page_;
    Browser browser_;
};

void TestReportInBrowser::initTestCase()
{
    QVERIFY2(!browser_.program.isEmpty(),
             "chromium is not installed (scripts/install-deps.sh installs it)");
    // A module whose window ignores its item limit: item-limit fails, answers passes.
    const CheckRun run = runCheck({QStringLiteral(FAULTY_IGNORES_ITEM_LIMIT), QStringLiteral("--only"),
                                   QStringLiteral("answers,item-limit"), QStringLiteral("--report"), reportDir_.path()});
    QVERIFY2(run.exitCode == 1, run.transcript());
    page_ = reportDir_.filePath(QStringLiteral("index.html"));
    QVERIFY2(QFile::exists(page_), run.transcript());
}

QJsonObject TestReportInBrowser::probe(int windowWidth, const QString &pagePath)
{
    const QString path = pagePath.isEmpty() ? page_ : pagePath;
    QFile page(path);
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QByteArray html = page.readAll();
    html.replace("</body>", QByteArray(kProbe) + "</body>");
    // Beside the real page, so that its pictures are found as the page finds them.
    const QString probed = QFileInfo(path).dir().filePath(QStringLiteral("probe-%1.html").arg(windowWidth));
    QFile copy(probed);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(html) != html.size())
        return {};
    copy.close();
    const QString dom = QString::fromUtf8(browser_.run(
        probed, {QStringLiteral("--dump-dom"), QStringLiteral("--virtual-time-budget=10000"),
                 QStringLiteral("--window-size=%1,1200").arg(windowWidth)}));
    QFile::remove(probed);
    const qsizetype start = dom.indexOf(QStringLiteral("<pre id=\"probe\">"));
    const qsizetype end = dom.indexOf(QStringLiteral("</pre>"), start);
    if (start < 0 || end < 0) {
        qWarning("no probe in the page the browser made: %s", qPrintable(browser_.error));
        return {};
    }
    const qsizetype from = start + qsizetype(qstrlen("<pre id=\"probe\">"));
    return QJsonDocument::fromJson(unescaped(dom.mid(from, end - from)).toUtf8()).object();
}

void TestReportInBrowser::browserReadsTheVerdicts()
{
    const QJsonObject found = probe(1000);
    QVERIFY2(!found.isEmpty(), qPrintable(browser_.error));

    // The failure first, and coloured unlike the pass.
    const QJsonArray rows = found.value("rows").toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]["check"].toString(), QStringLiteral("item-limit"));
    QCOMPARE(rows[0]["status"].toString(), QStringLiteral("failed"));
    QCOMPARE(rows[0]["verdict"].toString(), QStringLiteral("\u2717 failed"));
    QCOMPARE(rows[1]["check"].toString(), QStringLiteral("answers"));
    QCOMPARE(rows[1]["verdict"].toString(), QStringLiteral("\u2713 passed"));
    QVERIFY(rows[0]["background"].toString() != rows[1]["background"].toString());

    // Six answered endings and the window that outlived its limit, each
    // loaded at the item window's size (the in-built module's, 577x270).
    const QJsonArray images = found.value("images").toArray();
    QCOMPARE(images.size(), 7);
    for (const QJsonValue &image : images) {
        QVERIFY2(image["loaded"].toBool(), qPrintable(image["src"].toString()));
        QCOMPARE(image["width"].toInt(), 577);
        QCOMPARE(image["height"].toInt(), 270);
        QVERIFY(QFile::exists(reportDir_.filePath(image["src"].toString())));
    }
    QCOMPARE(found.value("broken").toArray(), QJsonArray());
}

void TestReportInBrowser::fitsANarrowWindow()
{
    // As narrow as the browser's window gets (it keeps 500 pixels at
    // least): the narrow layout is on, and nothing sticks out sideways.
    const QJsonObject found = probe(360);
    QVERIFY2(!found.isEmpty(), qPrintable(browser_.error));
    QVERIFY(found.value("innerWidth").toInt() <= 640);
    QVERIFY2(found.value("scrollWidth").toInt() <= found.value("innerWidth").toInt(),
             qPrintable(QStringLiteral("%1 > %2").arg(found.value("scrollWidth").toInt()).arg(found.value("innerWidth").toInt())));
}

void TestReportInBrowser::renderingShowsTheFailure()
{
    const QString shot = browser_.home.filePath(QStringLiteral("page.png"));
    browser_.run(page_, {QStringLiteral("--screenshot=") + shot, QStringLiteral("--window-size=1000,1400"),
                         QStringLiteral("--virtual-time-budget=10000")});
    const QImage picture(shot);
    QVERIFY2(!picture.isNull(), qPrintable(browser_.error));
    QCOMPARE(picture.size(), QSize(1000, 1400));
    // Not blank, and the failure's red is there at a glance: in the top
    // part of the page, where the verdict and the table are.
    QSet<QRgb> colours;
    int red = 0;
    for (int y = 0; y < 500; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            colours.insert(c.rgb());
            red += c.red() > 150 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
        }
    }
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    QVERIFY2(red > 100, qPrintable(QString::number(red)));
}

void TestReportInBrowser::printsToPdf()
{
    const QString pdf = browser_.home.filePath(QStringLiteral("page.pdf"));
    browser_.run(page_, {QStringLiteral("--print-to-pdf=") + pdf, QStringLiteral("--no-pdf-header-footer")});
    QFile file(pdf);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(browser_.error));
    QVERIFY(file.read(5) == "%PDF-");
    QVERIFY(file.size() > 10000);
}

// However long a reason, the check's name and its verdict stay on one
// line each: a table squeezed by its reasons broke them letter by letter.
void TestReportInBrowser::longReasonsLeaveTheChecksReadable()
{
    ModulePage report;
    report.library = QStringLiteral("/modules/libcrash.so");
    report.hostKind = QStringLiteral("linux");
    report.exitCode = 1;
    QString words;
    for (int i = 0; i < 6; ++i)
        words += QStringLiteral("ok with lesson type %1: crashed in PrepareAndShowModal (signal 11, SIGSEGV, fault "
                                "address 0x0, in squareOf (libcrash.so+0x1149) /home/author/crash/crash.c:54); ").arg(i);
    const QString unbroken = QStringLiteral("/very/long/path/") + QString(400, QLatin1Char('x'));
    for (const auto &[name, reason] : {std::pair{QStringLiteral("lesson-limit"), words},
                                       std::pair{QStringLiteral("item-limit"), unbroken},
                                       std::pair{QStringLiteral("reload"), words + unbroken}}) {
        CheckOutcome outcome;
        outcome.name = name;
        outcome.result = CheckResult::failed(reason);
        report.outcomes << outcome;
    }
    QTemporaryDir dir;
    QString error;
    QVERIFY2(writeModuleReportPage(dir.path(), report, &error), qPrintable(error));
    for (int width : {1000, 700}) {
        const QJsonObject found = probe(width, dir.filePath(QStringLiteral("index.html")));
        QVERIFY2(!found.isEmpty(), qPrintable(browser_.error));
        const QJsonArray rows = found.value("rows").toArray();
        QCOMPARE(rows.size(), 3);
        for (const QJsonValue &row : rows) {
            QCOMPARE(row["checkLines"].toInt(), 1);
            QCOMPARE(row["verdictLines"].toInt(), 1);
        }
        QVERIFY(found.value("scrollWidth").toInt() <= found.value("innerWidth").toInt());
    }
}

// Pictures are only read here: no window system needed.
QTEST_GUILESS_MAIN(TestReportInBrowser)
#include "tst_reportinbrowser.moc"
