// The example modules, built outside this tree against an install of the
// package, run through the bench's library run ("Форма из DLL") and through
// `itembench run` of that install: what they report, how their window ends,
// their limits, and that a fresh load starts from nothing.
#include "BenchTestSupport.h"
#include "ItemEntryPoints.h"
#include "ItemLibrary.h"
#include "ItemRun.h"
#include "ManualClock.h"
#include "ModalDriver.h"
#include "SpinEdit.h"
#include "TestRecords.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTest>

namespace {

// Decodes the variable in the local 8-bit encoding, as paths are passed to programs. An unset
// variable gives an empty path, which initTestCase then rejects.
QString examplePlugin(const char *variable)
{
    return QString::fromLocal8Bit(qgetenv(variable));
}

// The line that follows label in a run report.
QString valueAfter(const QStringList &lines, const QString &label)
{
    // The label must equal a whole line, and the first match counts. A label that is absent, or is
    // the last line, gives a marker such as "<no GetMyResult:>" instead of an index out of range,
    // so the failed comparison names what was missing. An empty value line gives an empty string,
    // which differs from the marker.
    const qsizetype at = lines.indexOf(label);
    return at >= 0 && at + 1 < lines.size() ? lines.at(at + 1) : QStringLiteral("<no %1>").arg(label);
}

// A window still open after ms is ended with "Не знаю", so the test fails
// on the result instead of hanging; the timer goes with the test.
class DontKnowAfter {
public:
    explicit DontKnowAfter(int ms)
    {
        timer_.setSingleShot(true);
        // The modal window is looked up when the time runs out, not when the timer is set, so the
        // object can be made before the window exists. If no modal window is open by then, nothing
        // is pressed.
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                pressButton(modal, "BBCancel");
        });
        timer_.start(ms);
    }

private:
    QTimer timer_;
};

} // namespace

// These tests share three paths that initTestCase reads, and rely on its switch of the bench to
// runs in this process. A window test fills in the bench's fields, arms whenModalShown and usually
// a DontKnowAfter, then calls BFormFromDLLClick, which comes back once the module's window has
// ended. Only then is the log read and compared. The windowless tests also call the module's entry
// points directly, and installedCommandRuns starts the installed program as a separate process.
class TestExamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void windowlessReportsWhatItReceived();
    void windowlessStartDate_data();
    void windowlessStartDate();
    void windowlessFreshLoadStartsEmpty();

    void windowEndings_data();
    void windowEndings();
    void windowLeaveOnlyInTraining_data();
    void windowLeaveOnlyInTraining();
    void windowItemLimitEndsIt();
    void windowLessonLimitRunOutEndsItAtOnce();
    void windowWithoutLimitsHidesGauge();

    void installedCommandRuns_data();
    void installedCommandRuns();

private:
    QString windowless_;
    QString qtWindow_;
    QString installedItembench_;
};

void TestExamples::initTestCase()
{
    windowless_ = examplePlugin("EXAMPLE_WINDOWLESS_PLUGIN");
    qtWindow_ = examplePlugin("EXAMPLE_QT_WINDOW_PLUGIN");
    // When initTestCase fails, Qt Test skips the test functions, so a module that was not built is
    // reported once, with its path, and not as a failure in each test.
    QVERIFY2(QFileInfo(windowless_).isFile(), qPrintable(windowless_));
    QVERIFY2(QFileInfo(qtWindow_).isFile(), qPrintable(qtWindow_));
    // The examples' windows are driven from this process, so the bench
    // runs them in it, as with --in-process.
    LibraryRunOptions inProcess;
    inProcess.isolated = false;
    // This is a default for the whole class and is not put back, so the bench windows made by
    // later tests depend on it.
    TFormMain::setDefaultLibraryRunOptions(inProcess);
    installedItembench_ = examplePlugin("EXAMPLE_ITEMBENCH");
    QVERIFY2(QFileInfo(installedItembench_).isExecutable(), qPrintable(installedItembench_));
}

void TestExamples::windowlessReportsWhatItReceived()
{
    BenchWindow bench;
    bench.form->fnMyDLLFN = windowless_;
    // The fields get values that differ from one another, so a report that mixes two of them up
    // cannot match. The negative number also shows that the sign survives the trip through the
    // module.
    bench.child<SpinEdit>("SpinEdit1")->setValue(-42);
    bench.child<QLineEdit>("LEText")->setText(QStringLiteral("Столица Франции?"));
    bench.child<QLineEdit>("LEMyScript")->setText(QStringLiteral("next_item.so"));
    bench.child<QComboBox>("CBmyLessonType")->setCurrentIndex(3);
    bench.form->BFormFromDLLClick();

    // The whole log is compared, so an extra, missing or reordered line fails too. A getter with
    // empty text still takes up its value line, hence the QString() entries.
    const QStringList expected = {
        QStringLiteral("OK - \"Готово\""),
        QStringLiteral("GetMyQuestion:"), QStringLiteral("Столица Франции?"),
        QStringLiteral("GetMyScriptForReturn:"), QStringLiteral("next_item.so"),
        QStringLiteral("GetMyReturnIntValue1:"), QStringLiteral("-42"),
        QStringLiteral("GetMyReturnIntValue2:"), QStringLiteral("3"),
        QStringLiteral("GetMyEntAnswer:"), QString(),
        QStringLiteral("GetMyCorrectAnswer:"), QString(),
        QStringLiteral("GetMyResult:"), QStringLiteral("0"),
        QStringLiteral("-------------------------"),
    };
    QCOMPARE(logLines(*bench.form), expected);
}

void TestExamples::windowlessStartDate_data()
{
    QTest::addColumn<QList<int>>("parts"); // year .. millisecond
    QTest::addColumn<bool>("valid");
    QTest::newRow("ordinary") << QList<int>{2025, 10, 9, 11, 46, 42, 500} << true;
    // February 29 exists in 2024, which divides by 4, but not in 2023. The year 1900 below divides
    // by 100 and not by 400, so it is a common year as well.
    QTest::newRow("29 February, leap year") << QList<int>{2024, 2, 29, 0, 0, 0, 0} << true;
    QTest::newRow("29 February, common year") << QList<int>{2023, 2, 29, 0, 0, 0, 0} << false;
    QTest::newRow("29 February 1900") << QList<int>{1900, 2, 29, 0, 0, 0, 0} << false;
    QTest::newRow("month 13") << QList<int>{2025, 13, 1, 0, 0, 0, 0} << false;
    QTest::newRow("day 0") << QList<int>{2025, 1, 0, 0, 0, 0, 0} << false;
    QTest::newRow("hour 24") << QList<int>{2025, 1, 1, 24, 0, 0, 0} << false;
    QTest::newRow("millisecond 1000") << QList<int>{2025, 1, 1, 0, 0, 0, 1000} << false;
    // 67561 - 65536 = 2025, so only the low 16 bits of the year count, and the date is 9 October
    // 2025. In the next row 65537 - 65536 = 1, which makes the month January.
    QTest::newRow("year by its low 16 bits") << QList<int>{67561, 10, 9, 0, 0, 0, 0} << true;
    QTest::newRow("month 65537 reads as 1") << QList<int>{2025, 65537, 1, 0, 0, 0, 0} << true;
}

void TestExamples::windowlessStartDate()
{
    QFETCH(QList<int>, parts);
    QFETCH(bool, valid);
    ItemLibrary library;
    QVERIFY2(library.load(windowless_), qPrintable(library.errorString()));
    ItemEntryPoints module;
    // An empty list is required here before an entry point in module may be called.
    QCOMPARE(library.resolve(module), QStringList());

    TMyStartRecord sr{60, 0, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
    // Zero means the date was accepted. Any other value counts as a refusal, so the test does not
    // depend on a particular error code.
    QCOMPARE(module.dllPrepareStartT(sr) == 0, valid);
}

void TestExamples::windowlessFreshLoadStartsEmpty()
{
    // The library object belongs to the loop body and is destroyed before the second pass. If the
    // module's values outlived it, the second pass would begin with "Вопрос 0" and 5 where an
    // empty question and 0 are expected.
    for (int load = 0; load < 2; ++load) {
        ItemLibrary library;
        QVERIFY2(library.load(windowless_), qPrintable(library.errorString()));
        ItemEntryPoints module;
        QCOMPARE(library.resolve(module), QStringList());
        QStringList before;
        // The report is written before the item has been run, so the getters show the state that
        // loading alone leaves.
        writeRunReport(0, module, [&](const QString &line) { before << line; });
        QCOMPARE(valueAfter(before, "GetMyQuestion:"), QString());
        QCOMPARE(valueAfter(before, "GetMyReturnIntValue1:"), QStringLiteral("0"));

        RunRecords run;
        run.r.ID = 5;
        run.r.Text = QStringLiteral("Вопрос %1").arg(load);
        // The fields of r have to be set before this call, because rpch is filled from them.
        TRecTestToTRecTestPChar(run.r, run.rpch);
        QStringList after;
        QCOMPARE(runItem(module, run, [&](const QString &line) { after << line; }), 1);
        QCOMPARE(valueAfter(after, "GetMyQuestion:"), run.r.Text);
        QCOMPARE(valueAfter(after, "GetMyReturnIntValue1:"), QStringLiteral("5"));
    }
}

void TestExamples::windowEndings_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ending"); // a button's name, or how the window is closed
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("correct");

    QTest::newRow("right answer, Готово") << "4" << "BBOk" << "OK - \"Готово\"" << "1";
    // The spaces are dropped both when the answer is judged and in GetMyEntAnswer, which is why
    // the test compares with typed.trimmed().
    QTest::newRow("answer with spaces") << " 4 " << "BBOk" << "OK - \"Готово\"" << "1";
    QTest::newRow("wrong answer, Enter") << "5" << "Enter" << "OK - \"Готово\"" << "0";
    QTest::newRow("Не знаю") << "" << "BBCancel" << "Cancel - \"Не знаю\"" << "0";
    // The typed answer is right, so 1 is expected although the window is cancelled: the value
    // rates the text in the field, not the way the window ended.
    QTest::newRow("Escape") << "4" << "Escape" << "Cancel - \"Не знаю\"" << "1";
    QTest::newRow("frame closed") << "" << "close" << "Cancel - \"Не знаю\"" << "0";
    QTest::newRow("Выйти из теста") << "" << "BBOut" << "Ignore - \"Выйти из теста\"" << "0";
}

void TestExamples::windowEndings()
{
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(QString, outcome);
    QFETCH(QString, correct);
    BenchWindow bench;
    bench.form->fnMyDLLFN = qtWindow_;
    // Both limits are turned off, so that only the ending under test can close the window.
    bench.child<SpinEdit>("SESecondsTO")->setValue(0);
    bench.child<SpinEdit>("SEiCurSecForTO")->setValue(0);

    // This has to be armed before BFormFromDLLClick, which does not return while the window is
    // open. The captured locals are still alive then, since the callback runs inside that call.
    whenModalShown([&](QWidget *window) {
        auto *answer = window->findChild<QLineEdit *>(QStringLiteral("EAnswer"));
        QTest::keyClicks(answer, typed);
        if (ending == QLatin1String("Enter"))
            QTest::keyClick(answer, Qt::Key_Return);
        else if (ending == QLatin1String("Escape"))
            QTest::keyClick(answer, Qt::Key_Escape);
        else if (ending == QLatin1String("close"))
            window->close();
        else
            pressButton(window, qPrintable(ending));
    });
    DontKnowAfter fallback(10000);
    bench.form->BFormFromDLLClick();

    const QStringList lines = logLines(*bench.form);
    // One outcome line, seven pairs of label and value, and the closing rule: 1 + 14 + 1 = 16.
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines.at(0), outcome);
    QCOMPARE(valueAfter(lines, "GetMyQuestion:"), QStringLiteral("Сколько будет 2 + 2?"));
    QCOMPARE(valueAfter(lines, "GetMyEntAnswer:"), typed.trimmed());
    QCOMPARE(valueAfter(lines, "GetMyCorrectAnswer:"), QStringLiteral("4"));
    QCOMPARE(valueAfter(lines, "GetMyReturnIntValue1:"), correct);
    QCOMPARE(valueAfter(lines, "GetMyScriptForReturn:"),
             bench.child<QLineEdit>("LEMyScript")->text());
}

void TestExamples::windowLeaveOnlyInTraining_data()
{
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<bool>("leaveEnabled");
    QTest::newRow("Тренировочный простой") << 0 << true;
    QTest::newRow("Трениировочный \"до победы\"") << 1 << true;
    QTest::newRow("Опрос с оценкой") << 2 << false;
    QTest::newRow("Контрольная работа") << 3 << false;
}

void TestExamples::windowLeaveOnlyInTraining()
{
    QFETCH(int, lessonType);
    QFETCH(bool, leaveEnabled);
    BenchWindow bench;
    bench.form->fnMyDLLFN = qtWindow_;
    bench.child<QComboBox>("CBmyLessonType")->setCurrentIndex(lessonType);

    // Starts as the opposite of what is expected, so the test fails if the callback never runs.
    bool shownEnabled = !leaveEnabled;
    whenModalShown([&](QWidget *window) {
        auto *leave = window->findChild<QPushButton *>(QStringLiteral("BBOut"));
        shownEnabled = leave && leave->isEnabled();
        pressButton(window, "BBOut"); // a disabled button does nothing
        // Where leaving is allowed, the press above has already closed the window and a second one
        // must not follow. Where it is refused, the window is still open and is ended with
        // BBCancel, which gives the "Не знаю" outcome compared below.
        if (window->isVisible())
            pressButton(window, "BBCancel");
    });
    DontKnowAfter fallback(10000);
    bench.form->BFormFromDLLClick();

    QCOMPARE(shownEnabled, leaveEnabled);
    const QStringList lines = logLines(*bench.form);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.at(0), leaveEnabled ? QStringLiteral("Ignore - \"Выйти из теста\"")
                                       : QStringLiteral("Cancel - \"Не знаю\""));
}

void TestExamples::windowItemLimitEndsIt()
{
    BenchWindow bench;
    bench.form->fnMyDLLFN = qtWindow_;
    bench.child<SpinEdit>("SESecondsTO")->setValue(1);
    bench.child<SpinEdit>("SEiCurSecForTO")->setValue(0);

    bool gaugeShown = false;
    // The callback only looks at the gauge and leaves the window open, so the item's limit has to
    // end it.
    whenModalShown([&](QWidget *window) {
        auto *gauge = window->findChild<QProgressBar *>(QStringLiteral("GaugeTO"));
        gaugeShown = gauge && gauge->isVisible();
    });
    // If the limit did not work, this would end the window with "Не знаю", and the outcome line
    // would differ from the expected "Готово".
    DontKnowAfter fallback(6000);
    QElapsedTimer elapsed;
    elapsed.start();
    bench.form->BFormFromDLLClick();

    QVERIFY(gaugeShown);
    const QStringList lines = logLines(*bench.form);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.at(0), QStringLiteral("OK - \"Готово\""));
    // Noticed on the first one-second tick at or after the limit.
    QVERIFY2(elapsed.elapsed() >= 1000, qPrintable(QString::number(elapsed.elapsed())));
    // The clock starts before the module is loaded. A tick just short of the limit puts the end at
    // about two seconds, and the remaining half second is for loading and showing the window.
    QVERIFY2(elapsed.elapsed() < 2500, qPrintable(QString::number(elapsed.elapsed())));
}

void TestExamples::windowLessonLimitRunOutEndsItAtOnce()
{
    BenchWindow bench;
    bench.form->fnMyDLLFN = qtWindow_;
    bench.child<SpinEdit>("SESecondsTO")->setValue(0);
    // The start sent is 3600 s back and the limit is 60 s, so the lesson is already 3540 s over
    // when the window opens. The item limit is off and cannot be what ends it.
    bench.child<SpinEdit>("SEiCurSecForTO")->setValue(60);

    // The bench sends a lesson start an hour back.
    ManualClock clock(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000);
    ScopedItemClock useClock(clock);
    DontKnowAfter fallback(5000);
    QElapsedTimer elapsed;
    elapsed.start();
    bench.form->BFormFromDLLClick();

    const QStringList lines = logLines(*bench.form);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.at(0), QStringLiteral("OK - \"Готово\""));
    QVERIFY2(elapsed.elapsed() < 1500, qPrintable(QString::number(elapsed.elapsed())));
}

void TestExamples::windowWithoutLimitsHidesGauge()
{
    BenchWindow bench;
    bench.form->fnMyDLLFN = qtWindow_;
    bench.child<SpinEdit>("SESecondsTO")->setValue(0);
    // A negative limit has to count as no limit, just as 0 does.
    bench.child<SpinEdit>("SEiCurSecForTO")->setValue(-5);

    bool gaugeShown = true;
    whenModalShown([&](QWidget *window) {
        auto *gauge = window->findChild<QProgressBar *>(QStringLiteral("GaugeTO"));
        // A window without a gauge passes here, whereas windowItemLimitEndsIt needs one that is
        // visible. The variable starts as true, so a callback that never ran would fail the test.
        gaugeShown = !gauge || gauge->isVisible();
        pressButton(window, "BBOk");
    });
    DontKnowAfter fallback(10000);
    bench.form->BFormFromDLLClick();

    QVERIFY(!gaugeShown);
    // value(0) gives an empty string for an empty log, so no separate check for lines is needed.
    QCOMPARE(logLines(*bench.form).value(0), QStringLiteral("OK - \"Готово\""));
}

void TestExamples::installedCommandRuns_data()
{
    // "qt" selects qtWindow_ in the test, and any other text selects windowless_.
    QTest::addColumn<QString>("module");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outcome");  // the first report line
    QTest::addColumn<QString>("question"); // after GetMyQuestion:

    QTest::newRow("windowless") << "windowless" << QStringList{"--text", "Вопрос из строки", "--id", "7"} << 0
                                << "OK - \"Готово\"" << "Вопрос из строки";
    QTest::newRow("window, Не знаю") << "qt" << QStringList{"--answer", "dont-know"} << 0
                                     << "Cancel - \"Не знаю\"" << "Сколько будет 2 + 2?";
    QTest::newRow("window, frame closed") << "qt" << QStringList{"--answer", "close"} << 0
                                          << "Cancel - \"Не знаю\"" << "Сколько будет 2 + 2?";
    QTest::newRow("window, leave in training")
        << "qt" << QStringList{"--answer", "leave", "--lesson-type", "1"} << 0
        << "Ignore - \"Выйти из теста\"" << "Сколько будет 2 + 2?";
    // No step ends this window: "wait" leaves it open until the one-second limit closes it, which
    // reports "Готово".
    QTest::newRow("window, item limit") << "qt" << QStringList{"--answer", "wait", "--seconds", "1"} << 0
                                        << "OK - \"Готово\"" << "Сколько будет 2 + 2?";
    // Leaving an examination is refused: a contract finding, not a success.
    QTest::newRow("window, leave refused")
        << "qt" << QStringList{"--answer", "leave", "--lesson-type", "3"} << 7 << QString() << QString();
}

void TestExamples::installedCommandRuns()
{
    QFETCH(QString, module);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outcome);
    QFETCH(QString, question);

    QProcess run;
    run.start(installedItembench_,
              QStringList{QStringLiteral("run"), module == QLatin1String("qt") ? qtWindow_ : windowless_}
                  + arguments + QStringList{QStringLiteral("--timeout"), QStringLiteral("20")});
    // The command's own limit of 20 s runs out before this wait of 30 s, so a stuck window is
    // normally ended by the command, which can still say why.
    QVERIFY2(run.waitForFinished(30000), "itembench run did not end");
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    // Checked before the exit code, because QProcess gives a meaningful code only after a normal
    // exit.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode()).arg(errors)));
    // Rows without an outcome are those where the run is refused. For them the exit code is the
    // whole test.
    if (outcome.isEmpty())
        return;
    QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The output ends with a newline, so split leaves an empty last element, which would make the
    // count 17 instead of 16. split returns at least one element here, so constLast has something
    // to read.
    if (lines.constLast().isEmpty())
        lines.removeLast();
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines.at(0), outcome);
    QCOMPARE(valueAfter(lines, "GetMyQuestion:"), question);
}

// QTEST_MAIN is needed here, not the guiless form, because the bench and the modules' windows live
// in this process.
QTEST_MAIN(TestExamples)
#include "tst_examples.moc"
