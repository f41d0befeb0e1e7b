// Windows modules seen from the bench window ("Форма из DLL"): the report
// of a Windows module equals the Linux module's line by line, failures are
// named in a message box, and a dialog shows while Wine makes its prefix.
#include "BenchTestSupport.h"
#include "HostFailureText.h"
#include "ManualClock.h"
#include "NativeI386.h"
#include "SpinEdit.h"
#include "WineHost.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>

namespace {

// Drives the bench window from Qt Test and compares what it logs and which boxes it shows.
// runInBench() is the shared path: it builds a window under a fixed clock, fills the inputs,
// starts the run with a click and copies the log and box texts into a BenchRun, which outlives the
// window. The comparing tests run the Windows fixture first and its counterpart second, with equal
// arguments. The last two tests start no module: they feed prefix progress reports by hand and
// watch the dialog. The Wine prefix must exist before the tests start.
const QString kFixtureDir = QStringLiteral(WINDOWS_FIXTURE_DIR);

QString fixture(const char *name, int bits)
{
    // The first arg() fills %1 and the second %2, so "echo" with 32 ends in
    // /item_fixture_echo_32.dll.
    return kFixtureDir + QStringLiteral("/item_fixture_%1_%2.dll").arg(QLatin1String(name)).arg(bits);
}

LibraryRunOptions isolatedOptions(std::uint32_t answer)
{
    LibraryRunOptions options;
    options.host.linuxHostProgram = QStringLiteral(ITEMBENCH_PATH);
    options.host.startTimeoutMs = 120000;
    options.answer = answer;
    options.answerAfterMs = 50;
    return options;
}

// One "Форма из DLL" run of library in a fresh bench window with the same
// inputs and lesson start every time: its log lines and message boxes.
struct BenchRun {
    QStringList log;
    QStringList messages;
};

BenchRun runInBench(const QString &library, std::uint32_t answer, int secondsTO = 0)
{
    // A fixed local time, 1.013 s before a new year, gives both runs of a comparison the same
    // start; with the real clock their logs could differ in time alone.
    ManualClock clock(QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58, 987), Qt::LocalTime).toMSecsSinceEpoch());
    // The clock override and the message recorder are declared before the window, so they are
    // destroyed after it and cover its whole life.
    ScopedItemClock useClock(clock);
    RecordedMessages messages;
    BenchWindow bench;
    bench.form->setLibraryRunOptions(isolatedOptions(answer));
    bench.child<QLineEdit>("LEText")->setText(QStringLiteral("Вопрос: сколько будет 2 + 2?"));
    bench.child<QLineEdit>("LEMyScript")->setText(QStringLiteral("сценарий"));
    bench.child<SpinEdit>("SESecondsTO")->setValue(secondsTO);
    // The click takes no arguments, so the library, the options and the inputs all have to be in
    // the form before it.
    bench.form->fnMyDLLFN = library;
    bench.form->BFormFromDLLClick();
    BenchRun run;
    // The log is read as soon as the click returns, so the run must be over by then.
    run.log = logLines(*bench.form);
    for (const auto &[kind, text] : messages.shown)
        run.messages << text;
    return run;
}

} // namespace

class TestBenchWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void echoReportEqualsLinuxModule_data();
    void echoReportEqualsLinuxModule();
    void dialogModuleReportsAsBuiltIn_data();
    void dialogModuleReportsAsBuiltIn();
    void failuresNamedInMessageBox_data();
    void failuresNamedInMessageBox();
    void prefixProgressDialog();
    void progressAfterTheWindowIsGone();
};

void TestBenchWindows::initTestCase()
{
    // A failure here keeps Qt Test from running any of the test functions, and the message gives
    // the path that was looked in.
    QVERIFY2(QFileInfo::exists(winePrefixPath() + QStringLiteral("/system.reg")), qPrintable(winePrefixPath()));
}

void TestBenchWindows::init()
{
    SKIP_UNLESS_ROW_SIZE_CHOSEN();
}

void TestBenchWindows::echoReportEqualsLinuxModule_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("32-bit") << 32;
    QTest::newRow("64-bit") << 64;
}

void TestBenchWindows::echoReportEqualsLinuxModule()
{
    QFETCH(int, bits);
    const BenchRun windows = runInBench(fixture("echo", bits), IHP_ANSWER_PERSON);
    // This branch returns before the Linux run, since there is no Windows report to compare with.
    if (bits == 32 && !machineRunsI386Code()) {
        // Nothing 32-bit runs here: said in a box, the log untouched.
        QCOMPARE(windows.log, QStringList());
        QCOMPARE(windows.messages.size(), 1);
        QVERIFY2(windows.messages.first().contains(thirtyTwoBitUnsupportedMessage()),
                 qPrintable(windows.messages.first()));
        return;
    }
    QVERIFY2(windows.messages.isEmpty(), qPrintable(windows.messages.join(u'\n')));
    // The count is checked before at(2) below reads the third line, and a failure prints the whole
    // log.
    QVERIFY2(windows.log.size() == 16, qPrintable(windows.log.join(u'\n')));
    const BenchRun linux = runInBench(QStringLiteral(LINUX_ECHO_PATH), IHP_ANSWER_PERSON);
    QCOMPARE(windows.log, linux.log);
    // Equal logs could both have lost the Cyrillic text, so the question is also compared with the
    // literal that was typed in.
    QCOMPARE(windows.log.at(2), QStringLiteral("Вопрос: сколько будет 2 + 2?"));
}

void TestBenchWindows::dialogModuleReportsAsBuiltIn_data()
{
    QTest::addColumn<uint>("answer");
    QTest::addColumn<int>("secondsTO");
    QTest::addColumn<QString>("outcome");
    // This row sets a limit of one second and expects the run to end as OK; the other row leaves
    // the limit at 0 and gives an answer instead.
    QTest::newRow("item limit") << uint(IHP_ANSWER_WAIT) << 1 << QStringLiteral("OK - \"Готово\"");
    QTest::newRow("Не знаю") << uint(IHP_ANSWER_DONT_KNOW) << 0 << QStringLiteral("Cancel - \"Не знаю\"");
}

void TestBenchWindows::dialogModuleReportsAsBuiltIn()
{
    QFETCH(uint, answer);
    QFETCH(int, secondsTO);
    QFETCH(QString, outcome);
    const BenchRun windows = runInBench(fixture("dialog", 64), answer, secondsTO);
    QVERIFY2(windows.messages.isEmpty(), qPrintable(windows.messages.join(u'\n')));
    QCOMPARE(windows.log.size(), 16);
    // The ending is checked against the row's own text, because two modules that ended wrongly in
    // the same way would still have equal logs.
    QCOMPARE(windows.log.first(), outcome);
    const BenchRun builtIn = runInBench(QStringLiteral(ITEM_MODULE_PLUGIN_PATH), answer, secondsTO);
    QCOMPARE(windows.log, builtIn.log);
}

void TestBenchWindows::failuresNamedInMessageBox_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("wine");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("access violation") << fixture("fault", 64) << QByteArray()
                                      << QStringList{QStringLiteral("GetMyEntAnswer"), QStringLiteral("c0000005")};
    QTest::newRow("missing entry point") << fixture("no_result", 64) << QByteArray()
                                         << QStringList{QStringLiteral("GetMyResult")};
    // The fixture is the one the echo test loads, so the Wine path is what makes this row fail. An
    // empty path in the other rows leaves the environment as it is.
    QTest::newRow("no Wine") << fixture("echo", 64) << QByteArray("/nonexistent/wine")
                             << QStringList{wineNeededMessage()};
}

void TestBenchWindows::failuresNamedInMessageBox()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, wine);
    QFETCH(QStringList, said);
    if (!wine.isEmpty())
        qputenv("ITEMBENCH_WINE", wine);
    const BenchRun run = runInBench(library, IHP_ANSWER_PERSON);
    // Cleared before the checks: a failing QCOMPARE returns from the function at once and would
    // leave the bad path set for later tests.
    qunsetenv("ITEMBENCH_WINE");
    QCOMPARE(run.log, QStringList());
    // Exactly one box is expected, which also makes first() below valid.
    QCOMPARE(run.messages.size(), 1);
    for (const QString &words : said)
        QVERIFY2(run.messages.first().contains(words, Qt::CaseInsensitive), qPrintable(run.messages.first()));
}

void TestBenchWindows::prefixProgressDialog()
{
    BenchWindow bench;
    bench.form->show();
    WinePrefixProgress progress;
    progress.prefix = QStringLiteral("/home/user/.local/share/itembench/wine");
    reportWinePrefixProgress(progress);
    // The dialog is looked up anew after each change of stage; a null result is how this test sees
    // that it is closed.
    auto *dialog = bench.child<QProgressDialog>("WinePrefixProgress");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->findChild<QLabel *>()->text().contains(progress.prefix));

    progress.stage = WinePrefixProgress::Stage::Running;
    // 12500 ms has to read as 12 s: the half second is dropped, not rounded up.
    progress.elapsedMs = 12500;
    reportWinePrefixProgress(progress);
    // The same pointer shows that a later report updates the open dialog and does not put a second
    // one beside it.
    QCOMPARE(bench.child<QProgressDialog>("WinePrefixProgress"), dialog);
    QVERIFY(dialog->findChild<QLabel *>()->text().contains(QStringLiteral("Прошло 12 с")));

    progress.stage = WinePrefixProgress::Stage::Finished;
    reportWinePrefixProgress(progress);
    // Searched for again because the old pointer may no longer refer to a live object.
    QVERIFY(!bench.child<QProgressDialog>("WinePrefixProgress"));

    // A failure closes it too; the run that needed Wine tells the reason.
    progress.stage = WinePrefixProgress::Stage::Started;
    // Reporting Started after Finished also shows that one window can open the dialog a second
    // time.
    reportWinePrefixProgress(progress);
    QVERIFY(bench.child<QProgressDialog>("WinePrefixProgress"));
    progress.stage = WinePrefixProgress::Stage::Failed;
    reportWinePrefixProgress(progress);
    QVERIFY(!bench.child<QProgressDialog>("WinePrefixProgress"));
}

// There is nothing to compare here: the test passes if the last report returns without a crash.
void TestBenchWindows::progressAfterTheWindowIsGone()
{
    {
        BenchWindow bench;
        WinePrefixProgress progress;
        reportWinePrefixProgress(progress); // a dialog left open by the window's end
    }
    // The window's handler went with it: this reaches standard error, not a
    // destroyed window.
    WinePrefixProgress progress;
    progress.stage = WinePrefixProgress::Stage::Finished;
    reportWinePrefixProgress(progress);
}

QTEST_MAIN(TestBenchWindows)
#include "tst_benchwindows.moc"
