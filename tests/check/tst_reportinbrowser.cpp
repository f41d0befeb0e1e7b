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
#include <QRegularExpression>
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
  const out = { rows: [], images: [], broken: [], pages: [], endings: [], modules: [], moduleHeads: [],
                seed: document.getElementById('seed')?.textContent ?? null, text: document.body.innerText,
                scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth };
  for (const ending of document.querySelectorAll('.ending'))
    out.endings.push({ check: ending.closest('section').id, ending: ending.dataset.ending,
                       images: [...ending.querySelectorAll('img')].map(i => i.getAttribute('src')),
                       captions: [...ending.querySelectorAll('figcaption')].map(c => c.textContent),
                       returned: ending.querySelector('.returned pre')?.textContent ?? null,
                       missing: ending.querySelector('.returned p')?.textContent ?? null });
  for (const th of document.querySelectorAll('#modules thead th'))
    out.moduleHeads.push(th.textContent);
  for (const tr of document.querySelectorAll('#modules tbody tr'))
    out.modules.push({ status: tr.className, module: tr.querySelector('td.module a').textContent,
                       href: tr.querySelector('td.module a').getAttribute('href'),
                       reason: tr.querySelector('td.reason').textContent,
                       moduleWidth: tr.querySelector('td.module').getBoundingClientRect().width,
                       verdictLines: tr.querySelector('.badge').getClientRects().length });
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
    if (href.endsWith('.html')) { out.pages.push(href); continue; }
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
    void endingsShowWhatTheModuleReturned_data();
    void endingsShowWhatTheModuleReturned();
    void answerPicturesShowTheAnswerGiven();
    void limitPicturesShowTheWindowAsItEnded();
    void seedIsShownWithoutOpeningANote();
    void indexGivesReasonsAndLinks();

private:
    // What the probe found in page (the check's report by default) with
    // the browser's window that wide.
    QJsonObject probe(int windowWidth, const QString &page = QString());

    // The ending of check on page, as the probe found it.
    QJsonObject ending(const QJsonObject &found, const QString &check, const QString &name);

    QTemporaryDir reportDir_;
    QString page_;
    Browser browser_;
    // A folder of two modules, the bench's own and one that ignores its
    // item limit, checked with one report.
    QTemporaryDir modulesDir_;
    QTemporaryDir folderReportDir_;
    QString goodPage_;
    QJsonObject good_; // what the probe found on the good module's page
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

    QVERIFY(QFile::copy(QStringLiteral(ITEM_MODULE_PLUGIN_PATH), modulesDir_.filePath(QStringLiteral("libgood.so"))));
    QVERIFY(QFile::copy(QStringLiteral(FAULTY_IGNORES_ITEM_LIMIT), modulesDir_.filePath(QStringLiteral("libnolimit.so"))));
    const CheckRun folder = runCheck({modulesDir_.path(), QStringLiteral("--only"), QStringLiteral("answers,item-limit,inputs"),
                                      QStringLiteral("--inputs"), QStringLiteral("2"), QStringLiteral("--seed"),
                                      QStringLiteral("4242"), QStringLiteral("--report"), folderReportDir_.path()},
                                     280000);
    QVERIFY2(folder.exitCode == 1, folder.transcript());
    goodPage_ = folderReportDir_.filePath(QStringLiteral("0001-libgood.so/index.html"));
    QVERIFY2(QFile::exists(goodPage_), folder.transcript());
    good_ = probe(1280, goodPage_);
    QVERIFY2(!good_.isEmpty(), qPrintable(browser_.error));
}

QJsonObject TestReportInBrowser::ending(const QJsonObject &found, const QString &check, const QString &name)
{
    for (const QJsonValue &value : found.value("endings").toArray()) {
        if (value["check"].toString() == QStringLiteral("check-") + check && value["ending"].toString() == name)
            return value.toObject();
    }
    return {};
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

// Each ending the checks drove shows the sixteen lines a run reports, read
// from the module's getters right there: the line of the value the window
// ended with, each getter's name and value, the closing rule.
void TestReportInBrowser::endingsShowWhatTheModuleReturned_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("ok") << "answers" << "ok, lesson type 0" << QStringLiteral("OK - \"\u0413\u043e\u0442\u043e\u0432\u043e\"");
    QTest::newRow("dont-know") << "answers" << "dont-know, lesson type 0" << QStringLiteral("Cancel - \"\u041d\u0435 \u0437\u043d\u0430\u044e\"");
    QTest::newRow("close") << "answers" << "close, lesson type 0" << QStringLiteral("Cancel - \"\u041d\u0435 \u0437\u043d\u0430\u044e\"");
    QTest::newRow("leave") << "answers" << "leave, lesson type 0"
                           << QStringLiteral("Ignore - \"\u0412\u044b\u0439\u0442\u0438 \u0438\u0437 \u0442\u0435\u0441\u0442\u0430\"");
    QTest::newRow("item limit") << "item-limit" << "item limit" << QStringLiteral("OK - \"\u0413\u043e\u0442\u043e\u0432\u043e\"");
}

void TestReportInBrowser::endingsShowWhatTheModuleReturned()
{
    QFETCH(QString, check);
    QFETCH(QString, ending);
    QFETCH(QString, firstLine);
    const QJsonObject found = this->ending(good_, check, ending);
    QVERIFY2(!found.isEmpty(), qPrintable(QJsonDocument(good_.value("endings").toArray()).toJson()));
    const QStringList lines = found["returned"].toString().split(u'\n');
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines[0], firstLine);
    const QStringList getters{QStringLiteral("GetMyQuestion"), QStringLiteral("GetMyScriptForReturn"),
                              QStringLiteral("GetMyReturnIntValue1"), QStringLiteral("GetMyReturnIntValue2"),
                              QStringLiteral("GetMyEntAnswer"), QStringLiteral("GetMyCorrectAnswer"),
                              QStringLiteral("GetMyResult")};
    for (qsizetype i = 0; i < getters.size(); ++i)
        QCOMPARE(lines[1 + 2 * i], getters[i] + u':');
    bool number = false;
    lines[14].toInt(&number);
    QVERIFY2(number, qPrintable(lines[14]));
    QCOMPARE(lines[15], QStringLiteral("-------------------------"));
}

// Taken before the answer, the four windows of lesson type 0 looked alike;
// taken as each ended, each shows the answer that ended it.
void TestReportInBrowser::answerPicturesShowTheAnswerGiven()
{
    QList<QImage> pictures;
    for (const char *answer : {"ok", "dont-know", "leave", "close"}) {
        const QJsonObject found = ending(good_, QStringLiteral("answers"), QStringLiteral("%1, lesson type 0").arg(QLatin1String(answer)));
        const QJsonArray images = found["images"].toArray();
        QCOMPARE(images.size(), 1);
        QVERIFY2(found["captions"][0].toString().startsWith(QStringLiteral("as it ended")), qPrintable(found["captions"][0].toString()));
        const QImage picture(QFileInfo(goodPage_).dir().filePath(images[0].toString()));
        QVERIFY(!picture.isNull());
        for (const QImage &other : pictures)
            QVERIFY2(picture != other, answer);
        pictures << picture;
    }
}

// A limit's window as shown and as it ended: the gauge moved in between.
// A window that never ended has only the one as shown, and no report.
void TestReportInBrowser::limitPicturesShowTheWindowAsItEnded()
{
    const QJsonObject limit = ending(good_, QStringLiteral("item-limit"), QStringLiteral("item limit"));
    const QJsonArray images = limit["images"].toArray();
    QCOMPARE(images.size(), 2);
    QVERIFY(limit["captions"][0].toString().startsWith(QStringLiteral("as shown")));
    QVERIFY(limit["captions"][1].toString().startsWith(QStringLiteral("as it ended")));
    const QDir dir = QFileInfo(goodPage_).dir();
    const QImage shown(dir.filePath(images[0].toString()));
    const QImage ended(dir.filePath(images[1].toString()));
    QVERIFY(!shown.isNull() && !ended.isNull());
    QVERIFY(shown != ended);

    const QJsonObject found = probe(1000);
    const QJsonObject endless = ending(found, QStringLiteral("item-limit"), QStringLiteral("item limit"));
    QCOMPARE(endless["images"].toArray().size(), 1);
    QVERIFY(endless["captions"][0].toString().startsWith(QStringLiteral("as shown")));
    QVERIFY2(endless["missing"].toString().startsWith(QStringLiteral("no report: ")), qPrintable(endless["missing"].toString()));
}

void TestReportInBrowser::seedIsShownWithoutOpeningANote()
{
    QVERIFY2(good_.value("seed").toString().contains(QStringLiteral("4242 \u2014 --seed 4242")),
             qPrintable(good_.value("seed").toString()));
    // No inputs check, no seed.
    QVERIFY(probe(1000).value("seed").isNull());
}

// The page of all modules: the same look, a reason for each failed
// module, links to pages that are there, and one way of writing a moment.
void TestReportInBrowser::indexGivesReasonsAndLinks()
{
    const QString index = folderReportDir_.filePath(QStringLiteral("index.html"));
    const QJsonObject found = probe(1000, index);
    QVERIFY2(!found.isEmpty(), qPrintable(browser_.error));
    QCOMPARE(found.value("moduleHeads").toArray(),
             QJsonArray({"Module", "Host", "Verdict", "Checks", "Reason"}));
    const QJsonArray modules = found.value("modules").toArray();
    QCOMPARE(modules.size(), 2);
    QCOMPARE(modules[0]["status"].toString(), QStringLiteral("failed"));
    QCOMPARE(modules[0]["module"].toString(), QStringLiteral("libnolimit.so"));
    QVERIFY2(modules[0]["reason"].toString().startsWith(QStringLiteral("item-limit: item limit of 2 s: ")),
             qPrintable(modules[0]["reason"].toString()));
    QCOMPARE(modules[1]["status"].toString(), QStringLiteral("passed"));
    QCOMPARE(modules[1]["reason"].toString(), QString());
    for (const QJsonValue &module : modules) {
        // A long path wraps, but the column keeps room for words.
        QVERIFY2(module["moduleWidth"].toDouble() >= 150, qPrintable(QString::number(module["moduleWidth"].toDouble())));
        QCOMPARE(module["verdictLines"].toInt(), 1);
        const QString page = folderReportDir_.filePath(module["href"].toString());
        QVERIFY2(QFile::exists(page), qPrintable(page));
        // And back.
        const QJsonArray back = probe(1000, page).value("pages").toArray();
        QVERIFY(back.contains(QStringLiteral("../index.html")));
    }
    QCOMPARE(found.value("broken").toArray(), QJsonArray());

    static const QRegularExpression moment(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC"));
    static const QRegularExpression iso(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d"));
    for (const QJsonObject &page : {found, good_}) {
        const QString text = page.value("text").toString();
        QVERIFY2(moment.match(text).hasMatch(), qPrintable(text.left(400)));
        QVERIFY2(!iso.match(text).hasMatch(), qPrintable(text.left(400)));
    }
}

// Pictures are only read here: no window system needed.
QTEST_GUILESS_MAIN(TestReportInBrowser)
#include "tst_reportinbrowser.moc"
