// `itembench run` driven as a user drives it: the real executable started
// with arguments and an environment, judged by its standard output,
// standard error and exit status.
#include "BenchTestSupport.h"
#include "SpinEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// What a finished itembench left behind. The exit code stays -1 when the process did not start,
// ran out of time or was ended by a signal, so it cannot be mistaken for a status the command
// chose itself.
struct Finished {
    int exitCode = -1;
    QString out; // decoded as UTF-8
    QString err;
    // Counts only lines closed by a line break and keeps the empty ones: "a\n\n" splits into "a",
    // "" and "", and the two breaks keep the first two. A last line without its break is dropped,
    // so a report cut short fails on its number of lines. Empty output gives no lines.
    QStringList outLines() const { return out.split(u'\n', Qt::KeepEmptyParts).mid(0, out.count(u'\n')); }
    // Empty lines are dropped here, so indexes into the result count only lines that say
    // something.
    QStringList errLines() const { return err.split(u'\n', Qt::SkipEmptyParts); }
};

QProcessEnvironment testEnvironment()
{
    // The fixtures answer as told through the environment; nothing of a
    // previous case may leak in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ITEMBENCH_FIXTURE_RESULT"));
    environment.remove(QStringLiteral("ITEMBENCH_FIXTURE_MISBEHAVE"));
    return environment;
}

// Runs the program once and collects both streams. The default environment is built anew for each
// call, so a variable set for one run does not reach the next.
Finished itembench(const QStringList &arguments, const QProcessEnvironment &environment = testEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ITEMBENCH_PATH), arguments);
    Finished finished;
    // Ten seconds to start and a minute to end, so a hang fails one case instead of stopping the
    // whole test.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone, since a QProcess must not be destroyed while
        // its program still runs.
        process.waitForFinished();
        // Put where the tests look for findings, so that a failed comparison prints the cause.
        finished.err = QStringLiteral("itembench did not finish");
        return finished;
    }
    // QProcess gives a meaningful exit code only after a normal exit; after a crash it is replaced
    // by -1.
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

// Environment with extra VAR=value pairs.
QProcessEnvironment withVariables(const QStringList &variables)
{
    QProcessEnvironment environment = testEnvironment();
    for (const QString &variable : variables) {
        // Splits at the first equals sign, so a value may hold more of them. Each entry needs one:
        // "ITEMBENCH_FIXTURE_RESULT=3" becomes that name and the value 3.
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    return environment;
}

// The first line of a report, in full, for each of the three ways a window can end. The JSON
// report carries the same wording under "outcome", so a change of these texts shows in both
// formats.
const QString kDone = QStringLiteral("OK - \"Готово\"");
const QString kDontKnow = QStringLiteral("Cancel - \"Не знаю\"");
const QString kLeave = QStringLiteral("Ignore - \"Выйти из теста\"");

// The sixteen lines of a report after its outcome line, for a module that
// leaves every result value empty or 0.
QStringList emptyReportAfter(const QString &outcome)
{
    // One outcome line, seven getters with a name line and a value line each, and the closing
    // rule: 1 + 7 * 2 + 1 = 16. An empty text still takes its own line, which keeps every value at
    // a fixed index; the test of repeated runs relies on that.
    return {outcome,
            QStringLiteral("GetMyQuestion:"),
            QString(),
            QStringLiteral("GetMyScriptForReturn:"),
            QString(),
            QStringLiteral("GetMyReturnIntValue1:"),
            QStringLiteral("0"),
            QStringLiteral("GetMyReturnIntValue2:"),
            QStringLiteral("0"),
            QStringLiteral("GetMyEntAnswer:"),
            QString(),
            QStringLiteral("GetMyCorrectAnswer:"),
            QString(),
            QStringLiteral("GetMyResult:"),
            QStringLiteral("0"),
            QStringLiteral("-------------------------")};
}

// Reads standard output as a single JSON object. On anything else it warns with the text and
// returns an empty object, so the caller's comparisons fail one by one rather than the helper
// ending the test.
QJsonObject parseObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // An array is valid JSON but no object, and is reported too; document.object() is then empty.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning() << "not one JSON object:" << error.errorString() << text;
    return document.object();
}

} // namespace

// Nearly every test here starts itembench in a process of its own and compares what it printed
// with what was asked for. The _data slots fill the tables for the slots they are named after, and
// Qt Test calls such a slot once per row. No state passes from one slot to another: each run gets
// its own environment, and files go to temporary folders.
class TestRunCommand : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void exitCodes_data();
    void exitCodes();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void jsonOfBuiltInRun();
    void jsonCarriesWhatTheModuleReceived();
    void jsonOfFailedRun();
    void inputsFileReplaysTheRecord();
    void inputsFileErrors_data();
    void inputsFileErrors();
    void crashPlace();
    void inProcess();
    void verboseTracesTheHost();
    void missingEntryPointHints_data();
    void missingEntryPointHints();
    void junitFile_data();
    void junitFile();
    void screenshot_data();
    void screenshot();
    void screenshotWithoutWindow();
    void screenshotsOfRepeatedRunsAreNumbered();
    void repeatLoadsAfreshEachRun();
    void repeatAsJsonArray();
    void settingsWrittenByTheBench();
    void noDisplayAtAll_data();
    void noDisplayAtAll();
};

// The same answers are given to the built-in module and to its plug-in, and both must print the
// same report. This ties the run inside the command's process to the one in an item host.
void TestRunCommand::answers_data()
{
    QTest::addColumn<QStringList>("module");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("outcome");

    const QStringList builtIn{QStringLiteral("--built-in")};
    const QStringList plugin{QStringLiteral(ITEM_MODULE_PLUGIN_PATH)};
    // Six rows for each of the two modules; the name goes in front of the row's tag so that the
    // tags stay distinct.
    for (const auto &[name, module] : {std::pair{"built-in", builtIn}, std::pair{"plug-in", plugin}}) {
        const QByteArray prefix = QByteArray(name) + ": ";
        QTest::newRow(prefix + "ok") << module << QStringList{"--answer", "ok"} << kDone;
        QTest::newRow(prefix + "dont-know") << module << QStringList{"--answer", "dont-know"} << kDontKnow;
        QTest::newRow(prefix + "leave") << module << QStringList{"--answer", "leave"} << kLeave;
        // Closing the window counts as not knowing: the outcome is the same as for dont-know.
        QTest::newRow(prefix + "close") << module << QStringList{"--answer", "close"} << kDontKnow;
        QTest::newRow(prefix + "ok after a while")
            << module << QStringList{"--answer", "ok", "--answer-after", "150"} << kDone;
        // Nobody answers, so the window must end itself. A lesson limit of 0 is no limit, which
        // leaves the one-second item limit as the only thing that can end it, and its outcome is
        // the same as for a pressed OK.
        QTest::newRow(prefix + "wait for the item limit")
            << module << QStringList{"--answer", "wait", "--seconds", "1", "--lesson-seconds", "0"} << kDone;
    }
    // The reverse of the row above: the item limit is off and the lesson's one second ends the
    // window.
    QTest::newRow("built-in: wait for the lesson limit")
        << builtIn << QStringList{"--answer", "wait", "--seconds", "0", "--lesson-seconds", "1"} << kDone;
    QTest::newRow("built-in: the default answer is ok") << builtIn << QStringList{} << kDone;
}

void TestRunCommand::answers()
{
    QFETCH(QStringList, module);
    QFETCH(QStringList, options);
    QFETCH(QString, outcome);

    const Finished run = itembench(QStringList{"run"} + module + options);
    // Compared before the exit code, so that a failing run shows its own message first.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // Compares all sixteen lines at once, so an extra, missing or reordered line fails as well as
    // a wrong value.
    QCOMPARE(run.outLines(), emptyReportAfter(outcome));
}

// The tag of each row starts with the exit status it provokes. The fixtures take their behaviour
// from the environment column, written as what to do, an @ and where to do it.
void TestRunCommand::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // a pattern the one line on standard error matches
    QTest::addColumn<bool>("report");   // whether the sixteen lines are still written

    const QString fixture = QStringLiteral(FIXTURE_PLUGIN_PATH);
    const QString misbehaving = QStringLiteral(FIXTURE_MISBEHAVING_PATH);
    // Shortens the watch on a silent module to 400 ms, with a heartbeat every 50 ms, so that the
    // hang row need not sit out the default limit.
    const QStringList hangLimits{"--heartbeat-ms", "50", "--not-responding-ms", "400"};

    QTest::newRow("0: a module that behaves") << QStringList{"run", fixture} << QStringList{} << 0 << QString()
                                              << true;
    QTest::newRow("3: no such file") << QStringList{"run", "/nonexistent/libitem.so"} << QStringList{} << 3
                                     << "^itembench run: no library file at /nonexistent/libitem.so$" << false;
    // The test's own source is a file that surely exists and is no library, which separates this
    // case from the missing file above. The loader words the reason, so the pattern asks only that
    // there is one.
    QTest::newRow("3: no library") << QStringList{"run", QStringLiteral(SOURCE_DIR "/tst_runcommand.cpp")}
                                   << QStringList{} << 3 << "^itembench run: cannot load .*tst_runcommand.cpp: .+$"
                                   << false;
    QTest::newRow("4: entry point missing")
        << QStringList{"run", QStringLiteral(FIXTURE_NO_RESULT_PATH)} << QStringList{} << 4
        << "^itembench run: .*libitem_fixture_no_result.so lacks the entry point GetMyResult$" << false;
    // Missing entry points are gathered into a single finding and the noun turns plural; the run
    // does not stop at the first one.
    QTest::newRow("4: two entry points missing")
        << QStringList{"run", QStringLiteral(FIXTURE_NO_SHOW_QUESTION_PATH)} << QStringList{} << 4
        << "^itembench run: .* lacks the entry points PrepareAndShowModal, GetMyQuestion$" << false;
    QTest::newRow("5: segmentation fault")
        << QStringList{"run", misbehaving} << QStringList{"ITEMBENCH_FIXTURE_MISBEHAVE=segv@PrepareAndShowModal"}
        << 5 << "^itembench run: the module crashed in PrepareAndShowModal: signal 11 \\(SIGSEGV.*$" << false;
    // A crash in a getter comes after the window has ended well, yet no report is written: a run
    // that did not get through all its calls prints nothing on standard output.
    QTest::newRow("5: abort in a getter")
        << QStringList{"run", misbehaving} << QStringList{"ITEMBENCH_FIXTURE_MISBEHAVE=abort@GetMyEntAnswer"} << 5
        << "^itembench run: the module crashed in GetMyEntAnswer: signal 6 \\(SIGABRT.*$" << false;
    // The line must end with the exception's own text, so that text has to travel from the
    // module's process into the finding.
    QTest::newRow("5: an exception out of the module")
        << QStringList{"run", QStringLiteral(FIXTURE_THROWING_PATH)} << QStringList{} << 5
        << "^itembench run: the module crashed in PrepareAndShowModal: .+окно не создано$" << false;
    // Two different numbers: the 3 is what the module passed to exit, while the command itself
    // ends with 5, its status for a module that takes its process down.
    QTest::newRow("5: exit while loading")
        << QStringList{"run", misbehaving} << QStringList{"ITEMBENCH_FIXTURE_MISBEHAVE=exit3@load"} << 5
        << "^itembench run: the module ended its process in loading the library with exit status 3$" << false;
    QTest::newRow("6: stops responding")
        << QStringList{"run", misbehaving} + hangLimits
        << QStringList{"ITEMBENCH_FIXTURE_MISBEHAVE=spin@PrepareAndShowModal"} << 6
        << "^itembench run: the module stopped responding in PrepareAndShowModal.*$" << false;
    // The limit for a silent module is raised to a minute, so that --timeout, at 0.3 s, is sure to
    // be what ends the run. With the two the other way round the finding would name the wrong
    // cause.
    QTest::newRow("6: past --timeout")
        << QStringList{"run", misbehaving, "--timeout", "0.3", "--not-responding-ms", "60000"}
        << QStringList{"ITEMBENCH_FIXTURE_MISBEHAVE=spin@PrepareStartT"} << 6
        << "^itembench run: PrepareStartT ran past --timeout 0.3 s$" << false;
    // Waiting with both limits at 0 is refused as a usage error when nothing else can end the run;
    // here --timeout can, so the command accepts it and ends the window itself after 0.3 s.
    QTest::newRow("6: built-in past --timeout")
        << QStringList{"run", "--built-in", "--answer", "wait", "--seconds", "0", "--lesson-seconds", "0",
                       "--timeout", "0.3"}
        << QStringList{} << 6 << "^itembench run: PrepareAndShowModal ran past --timeout 0.3 s$" << false;
    // A breach of the contract is no crash: the calls all return, so the report is still printed
    // in full and only the exit status and the finding tell of it.
    QTest::newRow("7: result 3") << QStringList{"run", fixture} << QStringList{"ITEMBENCH_FIXTURE_RESULT=3"} << 7
                                 << "^itembench run: PrepareAndShowModal returned 3, not 1, 2 or 5$" << true;
    // The printed report shows a null text no differently in its number of lines, so the finding
    // is what tells it from an empty one. The pattern escapes the parentheses because they are
    // part of the message.
    QTest::newRow("7: null text") << QStringList{"run", QStringLiteral(FIXTURE_NULL_TEXT_PATH)} << QStringList{}
                                  << 7 << "^itembench run: GetMyEntAnswer returned a null text, not an empty one \\(GCC compiles `return local_array;` to return null, warning -Wreturn-local-addr: .*\\)$"
                                  << true;
    // In this lesson type the button for leaving is disabled, so the answer cannot be given. The
    // run still ends and reports, but with status 7, as the requested answer was not the one
    // carried out.
    QTest::newRow("7: leave refused by a lesson that is no training")
        << QStringList{"run", "--built-in", "--answer", "leave", "--lesson-type", "2"} << QStringList{} << 7
        << "^itembench run: the window refused the answer: BBOut is disabled$" << true;
    // The same refusal through an item host: the reason is found in the host's process and must
    // reach the command in the same words.
    QTest::newRow("7: leave refused in a host")
        << QStringList{"run", QStringLiteral(ITEM_MODULE_PLUGIN_PATH), "--answer", "leave", "--lesson-type", "3"}
        << QStringList{} << 7 << "^itembench run: the window refused the answer: BBOut is disabled$" << true;
}

// Checks the status, the wording on standard error and whether a report was printed, as these
// three together are what a script calling the command relies on.
void TestRunCommand::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(bool, report);

    const Finished run = itembench(arguments, withVariables(environment));
    QCOMPARE(run.exitCode, exitCode);
    if (error.isEmpty()) {
        QCOMPARE(run.err, QString());
    } else {
        // One finding; a crash adds its backtrace below it.
        QVERIFY2(QRegularExpression(error).match(run.errLines().value(0)).hasMatch(), qPrintable(run.err));
        // Empty for each row but the crashes: any other status must give its reason in one line.
        const QStringList more = run.errLines().mid(1);
        if (!more.isEmpty()) {
            QCOMPARE(exitCode, 5);
            // The heading is the first of these lines and the folded host frames the last, so the
            // frames checked below are what lies between: five lines give mid(1, 3), the second to
            // the fourth.
            QCOMPARE(more.first(), QStringLiteral("itembench run: backtrace of the crashed thread:"));
            // The module's frames, then the item host's folded into one line.
            for (const QString &frame : more.mid(1, more.size() - 2))
                QVERIFY2(frame.startsWith(QStringLiteral("itembench run:   #")), qPrintable(run.err));
            // The fold closes the backtrace, with "frame" or "frames" by its count. Without it the
            // host's own frames would bury the module's.
            QVERIFY2(more.last().contains(QRegularExpression(QStringLiteral("^itembench run:   \u2026 \\d+ frames? of the item host$"))),
                     qPrintable(run.err));
        }
    }
    // Nothing but the report on standard output, and that only for a run
    // that got to its end.
    QCOMPARE(run.outLines().size(), report ? 16 : 0);
}

// Each row breaks one rule of the command line and names a part of the message for it. The rows
// are refused before a module runs, so nothing here depends on what a module does.
void TestRunCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // A library that loads and runs, so that the option under test is the only thing wrong in the
    // rows that use it.
    const QString lib = QStringLiteral(FIXTURE_PLUGIN_PATH);
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "itembench: unknown command 'frobnicate'";
    QTest::newRow("nothing to run") << QStringList{"run"} << "itembench run: no LIBRARY given";
    QTest::newRow("library and built-in") << QStringList{"run", lib, "--built-in"} << "either LIBRARY or --built-in";
    QTest::newRow("two libraries") << QStringList{"run", lib, lib} << "one LIBRARY only";
    QTest::newRow("unknown option") << QStringList{"run", lib, "--colour"} << "Unknown option 'colour'";
    QTest::newRow("option without value") << QStringList{"run", lib, "--id"} << "Missing value after '--id'";
    QTest::newRow("id not a number") << QStringList{"run", lib, "--id", "abc"}
                                     << "--id: 'abc' is not a 32-bit integer";
    // 2147483648 is one above the largest 32-bit integer. It is a number, so the message gives the
    // bound instead of calling it no integer, as it does for abc.
    QTest::newRow("id out of range") << QStringList{"run", lib, "--id", "2147483648"}
                                     << "--id: '2147483648' is too large (at most 2147483647)";
    QTest::newRow("unknown answer") << QStringList{"run", lib, "--answer", "yes"}
                                    << "--answer: 'yes' is not one of ok, dont-know, leave, close, wait";
    QTest::newRow("negative answer delay") << QStringList{"run", lib, "--answer-after", "-1"}
                                           << "--answer-after: '-1' is not an integer from 0 up";
    // Zero and a negative number both mean no limit. With neither limit set and nobody to answer,
    // the window would stay open for good, so the command refuses before showing it.
    QTest::newRow("wait without any limit")
        << QStringList{"run", lib, "--answer", "wait", "--seconds", "0", "--lesson-seconds", "-3"} << "never ends";
    QTest::newRow("zero timeout") << QStringList{"run", lib, "--timeout", "0"} << "--timeout: '0'";
    QTest::newRow("unknown format") << QStringList{"run", lib, "--format", "xml"} << "--format: 'xml'";
    QTest::newRow("no repeats") << QStringList{"run", lib, "--repeat", "0"} << "--repeat: '0'";
    QTest::newRow("missing settings file") << QStringList{"run", "--settings", "/nonexistent/itembench.ini"}
                                           << "--settings: no settings file at /nonexistent/itembench.ini";
    // The folder is looked for before the run, so a mistyped path costs no run whose report could
    // then not be saved.
    QTest::newRow("junit into no folder") << QStringList{"run", lib, "--junit", "/nonexistent/report.xml"}
                                          << "--junit: no folder for /nonexistent/report.xml";
    QTest::newRow("screenshot into no folder") << QStringList{"run", lib, "--screenshot", "/nonexistent/shot.png"}
                                               << "--screenshot: no folder for /nonexistent/shot.png";
    QTest::newRow("screenshot onto a folder") << QStringList{"run", lib, "--screenshot", "/tmp"}
                                              << "--screenshot: /tmp is a folder";
    // A delay alone asks for nothing, so it is refused rather than ignored.
    QTest::newRow("screenshot delay alone") << QStringList{"run", lib, "--screenshot-after", "100"}
                                            << "--screenshot-after needs --screenshot FILE.png";
    QTest::newRow("negative screenshot delay")
        << QStringList{"run", lib, "--screenshot", "/tmp/shot.png", "--screenshot-after", "-5"}
        << "--screenshot-after: '-5' is not an integer from 0 up";
    // Both the T between date and time and the seconds are required; this text lacks the two.
    QTest::newRow("start: not the format") << QStringList{"run", lib, "--lesson-start", "2025-10-09 11:46"}
                                           << "--lesson-start: '2025-10-09 11:46' is not YYYY-MM-DDTHH:MM:SS";
    // The fraction is three digits or absent: .500 is taken elsewhere in these tests, .50 is not,
    // as it could be read as 50 or as 500 milliseconds.
    QTest::newRow("start: two fraction digits") << QStringList{"run", lib, "--lesson-start", "2025-10-09T11:46:42.50"}
                                                << "is not YYYY-MM-DDTHH:MM:SS";
    QTest::newRow("start: year 0") << QStringList{"run", lib, "--lesson-start", "0000-10-09T11:46:42"}
                                   << "--lesson-start: year 0 is not 1 to 9999";
    QTest::newRow("start: month 13") << QStringList{"run", lib, "--lesson-start", "2025-13-09T11:46:42"}
                                     << "--lesson-start: month 13 is not 1 to 12";
    // 2025 is no leap year, so February ends at 28; the message gives the length of that very
    // month.
    QTest::newRow("start: 29 February of a common year")
        << QStringList{"run", lib, "--lesson-start", "2025-02-29T11:46:42"}
        << "--lesson-start: day 29 is not in 2025-02, which has 28 days";
    QTest::newRow("start: day 0") << QStringList{"run", lib, "--lesson-start", "2024-04-00T11:46:42"}
                                  << "day 0 is not in 2024-04, which has 30 days";
    // 29 February 2024 exists, so the date passes and the hour alone is at fault. The two rows
    // below use the same date for the same reason.
    QTest::newRow("start: hour 24") << QStringList{"run", lib, "--lesson-start", "2024-02-29T24:00:00"}
                                    << "--lesson-start: hour 24 is not 0 to 23";
    QTest::newRow("start: minute 60") << QStringList{"run", lib, "--lesson-start", "2024-02-29T23:60:00"}
                                      << "--lesson-start: minute 60 is not 0 to 59";
    // The seconds stop at 59, so a leap second cannot be given either.
    QTest::newRow("start: second 60") << QStringList{"run", lib, "--lesson-start", "2024-02-29T23:59:60"}
                                      << "--lesson-start: second 60 is not 0 to 59";
}

// All usage errors share one form: status 2, nothing on standard output, and a single line on
// standard error.
void TestRunCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const Finished run = itembench(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    // Must come before first() below, which needs a list that is not empty.
    QCOMPARE(run.errLines().size(), 1);
    const QString line = run.errLines().first();
    // The command's name stands in front once the command is known; for an unknown one only the
    // program's name can.
    QVERIFY2(line.startsWith(arguments.first() == QLatin1String("run") ? "itembench run: " : "itembench: "),
             qPrintable(line));
    QVERIFY2(line.contains(error), qPrintable(line));
}

// Help and version are answers, not errors: they go to standard output with status 0.
void TestRunCommand::helpAndVersion()
{
    const Finished version = itembench({"--version"});
    QCOMPARE(version.exitCode, 0);
    // The version is joined to the text at compile time, so the program and this test must be
    // built with the same ITEMBENCH_VERSION.
    QCOMPARE(version.out, QStringLiteral("itembench " ITEMBENCH_VERSION "\n"));
    QCOMPARE(version.err, QString());

    const Finished help = itembench({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("itembench run LIBRARY [options]"));
    QVERIFY(help.out.contains("itembench run --built-in [options]"));
    // The variables the commands read are named where users look for options.
    for (const char *variable : {"ITEMBENCH_OUTPUT_WAIT_SECONDS", "ITEMBENCH_DEBUGINFOD=1"})
        QVERIFY2(help.out.contains(QLatin1String(variable)), variable);

    const Finished runHelp = itembench({"run", "--help"});
    QCOMPARE(runHelp.exitCode, 0);
    QCOMPARE(runHelp.err, QString());
    // The options are looked for together with their placeholders, so renaming a value in the help
    // fails here as much as dropping an option.
    for (const char *option : {"--built-in", "--settings FILE", "--id N", "--test-type N", "--text S", "--image S",
                               "--sound S", "--movie S", "--answers-type N", "--weight N", "--seconds N",
                               "--script S", "--lesson-seconds N", "--lesson-type N",
                               "--lesson-start YYYY-MM-DDTHH:MM:SS[.mmm]", "--answer ok|dont-know|leave|close|wait",
                               "--answer-after MS", "--timeout SECONDS", "--format text|json", "--junit FILE",
                               "--repeat N"})
        QVERIFY2(runHelp.out.contains(QLatin1String(option)), option);
    // Both help texts document every exit status.
    for (const QString &text : {help.out, runHelp.out}) {
        // Matches a table line: two spaces, the number, two more spaces and the start of its
        // meaning. That keeps a digit somewhere in the running text from passing for an entry.
        for (int status : {0, 2, 3, 4, 5, 6, 7})
            QVERIFY2(QRegularExpression(QStringLiteral("\n  %1  \\S").arg(status)).match(text).hasMatch(),
                     qPrintable(QString::number(status)));
    }
}

// Gives every input that has an option a value of its own, so that two swapped fields cannot go
// unnoticed. The texts add Cyrillic, outer spaces and an empty string, which must all come back
// unchanged.
void TestRunCommand::jsonOfBuiltInRun()
{
    const Finished run = itembench({"run", "--built-in", "--format", "json", "--answer", "dont-know", "--id", "-17",
                                    "--test-type", "42", "--text", "Вопрос: сколько?", "--image", "", "--sound",
                                    "звук.wav", "--movie", " film.avi ", "--answers-type", "7", "--weight", "-8",
                                    "--seconds", "30", "--script", "script.so", "--lesson-seconds", "600",
                                    "--lesson-type", "1", "--lesson-start", "2025-10-09T11:46:42.500"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = parseObject(run.out);

    const QJsonObject inputs = json["inputs"].toObject();
    QCOMPARE(inputs["ID"].toInt(), -17);
    QCOMPARE(inputs["MyTestType"].toInt(), 42);
    QCOMPARE(inputs["Text"].toString(), QStringLiteral("Вопрос: сколько?"));
    QCOMPARE(inputs["TestImageFN"].toString(), QString());
    // Needed beside the comparison above: toString() is empty for a missing or null value too, and
    // only isString() proves that an empty text was written as a text.
    QVERIFY(inputs["TestImageFN"].isString());
    QCOMPARE(inputs["TestSoundFN"].toString(), QStringLiteral("звук.wav"));
    QCOMPARE(inputs["TestMovieFN"].toString(), QStringLiteral(" film.avi "));
    QCOMPARE(inputs["AnswersType"].toInt(), 7);
    QCOMPARE(inputs["WeightTest"].toInt(), -8);
    QCOMPARE(inputs["SecondsTO"].toInt(), 30);
    QCOMPARE(inputs["MyScript"].toString(), QStringLiteral("script.so"));
    // No option sets iidw1 and iidw2, so they are 0. The default of -1 makes a missing key fail,
    // where plain toInt() would turn it into the very 0 expected. The later uses of -1 do the
    // same.
    QCOMPARE(inputs["iidw1"].toInt(-1), 0);
    QCOMPARE(inputs["iidw2"].toInt(-1), 0);
    QCOMPARE(inputs["iCurSecForTO"].toInt(), 600);
    QCOMPARE(inputs["myLessonType"].toInt(), 1);
    QCOMPARE(inputs["lessonStart"].toString(), QStringLiteral("2025-10-09T11:46:42.500"));

    QCOMPARE(json["builtIn"].toBool(), true);
    // A key left out gives an undefined value, for which isNull() is false, so the key must be
    // there and hold null.
    QVERIFY(json["library"].isNull());
    QCOMPARE(json["answer"].toString(), QStringLiteral("dont-know"));
    QCOMPARE(json["status"].toString(), QStringLiteral("passed"));
    QCOMPARE(json["exitCode"].toInt(-1), 0);
    QCOMPARE(json["PrepareStartT"].toInt(-1), 0);
    // The number the window ended with, 2 for not knowing; the next line is its wording.
    QCOMPARE(json["result"].toInt(), 2);
    QCOMPARE(json["outcome"].toString(), kDontKnow);
    // Tells that the answer was really given by pressing the button, which the result alone does
    // not show.
    QCOMPARE(json["answered"].toObject()["outcome"].toString(), QStringLiteral("pressed"));
    QVERIFY(json["failure"].isNull());

    const QJsonObject getters = json["getters"].toObject();
    // QJsonObject gives its keys in sorted order, hence the alphabetical list. The full comparison
    // catches an extra getter as well as a missing one.
    QCOMPARE(getters.keys(), (QStringList{"GetMyCorrectAnswer", "GetMyEntAnswer", "GetMyQuestion", "GetMyResult",
                                          "GetMyReturnIntValue1", "GetMyReturnIntValue2", "GetMyScriptForReturn"}));
    for (const char *text : {"GetMyQuestion", "GetMyScriptForReturn", "GetMyEntAnswer", "GetMyCorrectAnswer"}) {
        // An empty text must be written as "", not null, since null would hide the difference from
        // a module that returned no text.
        QVERIFY2(getters[text].isString(), text);
        QCOMPARE(getters[text].toString(), QString());
    }
    for (const char *number : {"GetMyReturnIntValue1", "GetMyReturnIntValue2", "GetMyResult"})
        QCOMPARE(getters[number].toInt(-1), 0);

    const QJsonObject timings = json["timings"].toObject();
    // The -1 defaults make a missing time fail the first check, as the times count from 0 up. The
    // rest is their order: loaded, then shown, then ended, with equal values allowed.
    const double loaded = timings["loadedMs"].toDouble(-1);
    const double shown = timings["windowShownMs"].toDouble(-1);
    const double ended = timings["endedMs"].toDouble(-1);
    QVERIFY(loaded >= 0);
    QVERIFY(shown >= loaded);
    QVERIFY(ended >= shown);
}

// Covers the way to the module and back: options are sent to the host, passed to the module in its
// records and read again through its getters.
void TestRunCommand::jsonCarriesWhatTheModuleReceived()
{
    // The echoing fixture hands back what it was given, so the values sent
    // through the host show in its getters.
    const Finished run =
        itembench({"run", FIXTURE_PLUGIN_PATH, "--format", "json", "--id", "31", "--text", "Пример «ёлки»", "--image",
                   "a.png", "--sound", "b.wav", "--movie", "c.avi", "--script", "s.so", "--seconds", "9",
                   "--lesson-seconds", "-4", "--lesson-type", "3", "--lesson-start", "2024-02-29T23:59:59.999"},
                  withVariables({"LC_ALL=C.UTF-8"}));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = parseObject(run.out);
    const QJsonObject getters = json["getters"].toObject();
    QCOMPARE(getters["GetMyQuestion"].toString(), QStringLiteral("Пример «ёлки»"));
    QCOMPARE(getters["GetMyScriptForReturn"].toString(), QStringLiteral("s.so"));
    // The fixture joins the three file names with a bar, so the order as well as the values is
    // checked.
    QCOMPARE(getters["GetMyCorrectAnswer"].toString(), QStringLiteral("a.png|b.wav|c.avi"));
    QCOMPARE(getters["GetMyReturnIntValue1"].toInt(), 31);
    // MyTestType, AnswersType and WeightTest were not given, so 2, 3 and 4 are the defaults of
    // run. The lesson seconds arrive as -4: a negative number is handed on as it is and not cut to
    // 0.
    QCOMPARE(getters["GetMyEntAnswer"].toString(),
             QStringLiteral("ID=31 MyTestType=2 AnswersType=3 WeightTest=4 SecondsTO=9 iidw1=0 iidw2=0 "
                            "iCurSecForTO=-4 myLessonType=3 idtSLYear=2024 idtSLMonth=2 idtSLDay=29 "
                            "idtSLHour=23 idtSLMin=59 idtSLSec=59 idtSLmSec=999"));
    QCOMPARE(json["library"].toString(), QStringLiteral(FIXTURE_PLUGIN_PATH));
    QCOMPARE(json["host"].toString(), QStringLiteral("linux"));
    QCOMPARE(json["result"].toInt(), 1);
    QCOMPARE(json["outcome"].toString(), kDone);
    // A module without a window takes no answer.
    QCOMPARE(json["answered"].toObject()["outcome"].toString(), QStringLiteral("no-window"));
}

void TestRunCommand::inputsFileReplaysTheRecord()
{
    // Values no option can give: a lone surrogate, iidw1 and iidw2, an
    // impossible date. They must reach the module as written.
    const QString text = QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b \U0001F600");
    // The smallest 32-bit integer is written as -2147483647 - 1 because the literal 2147483648
    // does not fit an int, and the minus sign is applied only after the literal has its type.
    const QJsonObject record{
        {"ID", -2147483647 - 1}, {"MyTestType", 7},         {"Text", text},
        {"TestImageFN", ""},     {"TestSoundFN", "b c.wav"}, {"TestMovieFN", "/nonexistent/m.avi"},
        {"AnswersType", -1},     {"WeightTest", 2147483647}, {"SecondsTO", 0},
        {"MyScript", "s.so"},    {"iidw1", -7},             {"iidw2", 9},
        {"iCurSecForTO", 0},     {"myLessonType", 4},       {"lessonStart", "2025-13-00T23:59:59.999"},
    };
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // As `run --format json` prints it: the record under "inputs" of a run.
    const QString path = folder.filePath(QStringLiteral("run.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The record lies under "inputs", beside a key that is no input, so a saved report can be
    // given back to the command without cutting the record out first.
    file.write(QJsonDocument(QJsonObject{{"run", 1}, {"inputs", record}}).toJson());
    // Closes the file before the command starts; until then part of the text may still sit in the
    // buffer.
    file.close();

    const Finished run = itembench({"run", FIXTURE_PLUGIN_PATH, "--inputs-file", path, "--format", "json"},
                                   withVariables({"LC_ALL=C.UTF-8"}));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = parseObject(run.out);
    // Whole objects are compared, so what the command prints as its inputs must equal what it
    // read, with no field lost, added or corrected.
    QCOMPARE(json["inputs"].toObject(), record);
    const QJsonObject getters = json["getters"].toObject();
    // The lone surrogate has to survive the file, the way to the module and back, and the JSON
    // output. A conversion that replaces invalid text anywhere on that way fails here.
    QCOMPARE(getters["GetMyQuestion"].toString(), text);
    // The month 13 and the day 0 reach the module as numbers. The record is checked for its form
    // only, while --lesson-start refuses the same date, as it also checks the calendar.
    QCOMPARE(getters["GetMyEntAnswer"].toString(),
             QStringLiteral("ID=-2147483648 MyTestType=7 AnswersType=-1 WeightTest=2147483647 SecondsTO=0 iidw1=-7 "
                            "iidw2=9 iCurSecForTO=0 myLessonType=4 idtSLYear=2025 idtSLMonth=13 idtSLDay=0 "
                            "idtSLHour=23 idtSLMin=59 idtSLSec=59 idtSLmSec=999"));

    // An option after the file still sets its one field.
    const Finished changed = itembench({"run", FIXTURE_PLUGIN_PATH, "--inputs-file", path, "--id", "5", "--format", "json"},
                                       withVariables({"LC_ALL=C.UTF-8"}));
    QCOMPARE(changed.exitCode, 0);
    QCOMPARE(parseObject(changed.out)["inputs"].toObject()["ID"].toInt(), 5);
    // Shows that the option replaced one field and did not bring back the defaults of the others:
    // iidw1 still has the value from the file.
    QCOMPARE(parseObject(changed.out)["inputs"].toObject()["iidw1"].toInt(), -7);
}

// Starts from one record that is complete and spoils a single thing in each row, so that each
// message can have only one cause.
void TestRunCommand::inputsFileErrors_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("error");

    const QByteArray whole = R"({"ID":1,"MyTestType":2,"Text":"t","TestImageFN":"","TestSoundFN":"","TestMovieFN":"",
        "AnswersType":3,"WeightTest":4,"SecondsTO":5,"MyScript":"","iidw1":0,"iidw2":0,"iCurSecForTO":6,
        "myLessonType":0,"lessonStart":"2025-01-02T03:04:05.006"})";
    QTest::newRow("no file") << QByteArray() << "--inputs-file: cannot read";
    QTest::newRow("not JSON") << QByteArray("{\"ID\": 1,") << "not JSON";
    // The comma goes with the pair, so the text stays valid JSON and the missing field is the only
    // fault. QByteArray(whole) is a copy, because replace() changes the array it is called on.
    QTest::newRow("field missing") << QByteArray(whole).replace("\"Text\":\"t\",", "") << "\"Text\" is missing";
    // One above the largest 32-bit integer: still a fine JSON number, but it would not fit the
    // module's field.
    QTest::newRow("integer out of range") << QByteArray(whole).replace("\"ID\":1", "\"ID\":2147483648")
                                          << "\"ID\" is not a 32-bit integer";
    // JSON has one type for all numbers, so a fraction must be refused explicitly; otherwise 4.5
    // would quietly lose its half.
    QTest::newRow("fraction") << QByteArray(whole).replace("\"WeightTest\":4", "\"WeightTest\":4.5")
                              << "\"WeightTest\" is not a 32-bit integer";
    QTest::newRow("text as number") << QByteArray(whole).replace("\"Text\":\"t\"", "\"Text\":7")
                                    << "\"Text\" is not a string";
    QTest::newRow("lesson start") << QByteArray(whole).replace("2025-01-02T03:04:05.006", "yesterday")
                                  << "\"lessonStart\" is not YYYY-MM-DDTHH:MM:SS.mmm";
}

void TestRunCommand::inputsFileErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("inputs.json"));
    // The inner block ends the file's life, and with it closes and flushes it, before the command
    // reads the path. For empty content nothing is created, which is the row without a file.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const Finished run = itembench({"run", FIXTURE_PLUGIN_PATH, "--inputs-file", path});
    // A bad inputs file counts as a usage error, with the same status and the same single line as
    // a bad option.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.errLines().first().startsWith(QStringLiteral("itembench run: --inputs-file: ")), qPrintable(run.err));
    QVERIFY2(run.errLines().first().contains(error), qPrintable(run.err));
}

// The place of a crash is told three times: in the finding, in the first frame of the backtrace
// and in the JSON. All three must name the same function, file and line.
void TestRunCommand::crashPlace()
{
    const QString library = QStringLiteral(FIXTURE_CRASH_PLACE_PATH);
    // A pattern for function, library with offset, and source with line. The offset and the line
    // number are left open, as they change with the compiler and with edits of the fixture; the
    // names do not.
    const QString place = QStringLiteral("crashHere \\(libitem_fixture_crash_place.so\\+0x[0-9a-f]+\\) "
                                         ".*/fixture_crash_place.c:[0-9]+");

    const Finished text = itembench({"run", library});
    QCOMPARE(text.exitCode, 5);
    const QStringList lines = text.errLines();
    // Guards the indexes up to 4 below: the finding, the heading and three frames.
    QVERIFY2(lines.size() >= 5, qPrintable(text.err));
    QVERIFY2(QRegularExpression(QStringLiteral("^itembench run: the module crashed in PrepareAndShowModal: "
                                               "signal 11 \\(SIGSEGV, .*\\), fault address 0x10, in ")
                                + place + QLatin1Char('$'))
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    // The frames follow from the inside out: the function that crashed, its caller, then the entry
    // point the host had called.
    QCOMPARE(lines[1], QStringLiteral("itembench run: backtrace of the crashed thread:"));
    QVERIFY2(QRegularExpression(QStringLiteral("^itembench run:   #0 ") + place + QLatin1Char('$')).match(lines[2]).hasMatch(),
             qPrintable(lines[2]));
    QVERIFY2(lines[3].startsWith(QStringLiteral("itembench run:   #1 reachCrash (libitem_fixture_crash_place.so+0x")),
             qPrintable(lines[3]));
    QVERIFY2(lines[4].startsWith(QStringLiteral("itembench run:   #2 PrepareAndShowModal (")), qPrintable(lines[4]));

    const Finished json = itembench({"run", library, "--format", "json"});
    QCOMPARE(json.exitCode, 5);
    // Next to the reason in words, the JSON has the crash in parts, so that a program need not
    // take the text line apart.
    const QJsonObject crash = parseObject(json.out)["failure"].toObject()["crash"].toObject();
    QCOMPARE(crash["code"].toInt(), 11);
    QCOMPARE(crash["faultAddress"].toString(), QStringLiteral("0x10"));
    const QJsonArray backtrace = crash["backtrace"].toArray();
    QVERIFY(backtrace.size() >= 3);
    const QJsonObject top = backtrace[0].toObject();
    QCOMPARE(top["function"].toString(), QStringLiteral("crashHere"));
    // The module is compared by file name only, since its folder depends on where the tests were
    // built.
    QCOMPARE(QFileInfo(top["module"].toString()).fileName(), QStringLiteral("libitem_fixture_crash_place.so"));
    QVERIFY(top["offset"].toString().startsWith(QStringLiteral("0x")));
    QVERIFY(top["file"].toString().endsWith(QStringLiteral("/fixture_crash_place.c")));
    QVERIFY(top["line"].toInt() > 0);
    QCOMPARE(backtrace[1].toObject()["function"].toString(), QStringLiteral("reachCrash"));
    QCOMPARE(crash["place"].toString(), json.errLines().value(2).mid(QStringLiteral("itembench run:   #0 ").size()));
}

void TestRunCommand::inProcess()
{
    // The module runs in the command's own process: its report is the same,
    const Finished run = itembench({"run", "--in-process", FIXTURE_PLUGIN_PATH});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outLines().size(), 16);
    // and its crash is the command's, as a debugger on itembench would see it.
    QProcess crashing;
    // Started directly and not through itembench(), which turns a crash into -1 just as it does a
    // run that never finished; here the crash itself is what must be seen.
    crashing.start(QStringLiteral(ITEMBENCH_PATH), {"run", "--in-process", FIXTURE_CRASH_PLACE_PATH});
    QVERIFY(crashing.waitForFinished(60000));
    QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);

    const Finished missing = itembench({"run", "--in-process", FIXTURE_MISSPELT_PATH});
    QCOMPARE(missing.exitCode, 4);
    // The hint is the second line, below the finding that names the missing entry point. It is the
    // same as for a run in a host, so loading in the command's own process loses no help.
    QCOMPARE(missing.errLines().value(1),
             QStringLiteral("itembench run: the library exports GetMyCorectAnswer: did you mean GetMyCorrectAnswer?"));

    // The built-in module already runs in this process, so the two options together are refused as
    // a usage error.
    const Finished both = itembench({"run", "--in-process", "--built-in"});
    QCOMPARE(both.exitCode, 2);
    QVERIFY2(both.err.contains(QStringLiteral("--in-process is for a LIBRARY")), qPrintable(both.err));
}

// --verbose: each frame both ways and each line the module writes, on
// standard error with the time, while the report stays as it is.
void TestRunCommand::verboseTracesTheHost()
{
    const QProcessEnvironment environment
        = withVariables({QStringLiteral("ITEMBENCH_FIXTURE_MISBEHAVE=say@PrepareAndShowModal")});
    const QString library = QStringLiteral(FIXTURE_MISBEHAVING_PATH);
    // The same module in the same environment, once without and once with tracing: the only
    // difference between the two runs is the option.
    const Finished quiet = itembench({"run", library}, environment);
    const Finished traced = itembench({"run", library, "--verbose"}, environment);
    QCOMPARE(traced.exitCode, 0);
    // The trace goes to standard error alone, so whatever reads the report can leave --verbose on.
    QCOMPARE(traced.out, quiet.out);

    // Without it the module's own line passes as it is, and nothing else.
    QCOMPARE(quiet.errLines(), QStringList{QStringLiteral("misbehaving fixture in PrepareAndShowModal")});

    // Time of day with three digits of milliseconds; the capture is the event without its prefix.
    static const QRegularExpression tracedLine(QStringLiteral("^itembench: \\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] (.*)$"));
    QStringList events;
    for (const QString &line : traced.errLines()) {
        const QRegularExpressionMatch match = tracedLine.match(line);
        // Each line must match, the module's own included: with tracing on, its output is no
        // longer passed through as it is but becomes an event that starts with "output: ".
        QVERIFY2(match.hasMatch(), qPrintable(line));
        events << match.captured(1);
    }
    QVERIFY2(events.contains(QStringLiteral("output: misbehaving fixture in PrepareAndShowModal")), qPrintable(traced.err));
    // The frames in the order they were sent and read; the module's output
    // comes through a pipe of its own, so it is left out of the order.
    const QStringList expected{
        QStringLiteral("host started: "),
        QStringLiteral("from host: HELLO version="),
        QStringLiteral("to host: LOAD path=\"%1\"").arg(QFileInfo(library).absoluteFilePath()),
        QStringLiteral("from host: LOADED status=0"),
        QStringLiteral("to host: CALL call=PrepareStartT "),
        QStringLiteral("to host: CALL call=PrepareAndShowModal ID=1 "),
        QStringLiteral("from host: ENTERING call=PrepareAndShowModal"),
        QStringLiteral("from host: RETURNED call=PrepareAndShowModal value=1"),
        QStringLiteral("from host: RETURNED call=GetMyQuestion value=0 text=\"\""),
        QStringLiteral("from host: RETURNED call=GetMyResult value=0"),
        QStringLiteral("to host: QUIT"),
        QStringLiteral("host ended: exit=0"),
    };
    // Looks for the expected starts one after another and never steps back, so they must appear in
    // this order while other events may lie between them. No start is the beginning of another, so
    // one event cannot serve for two of them.
    qsizetype at = 0;
    for (const QString &start : expected) {
        while (at < events.size() && !events.at(at).startsWith(start))
            ++at;
        // Running out of events means that this start is missing or came too early; the message
        // gives it together with the whole trace.
        QVERIFY2(at < events.size(), qPrintable(start + QStringLiteral("\n\n") + traced.err));
    }
}

// Three usual ways to build a library whose entry points cannot be found, each with the hint that
// leads to its own cure.
void TestRunCommand::missingEntryPointHints_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("hint"); // one of the lines after the finding

    QTest::newRow("misspelt") << QStringLiteral(FIXTURE_MISSPELT_PATH)
                              << "itembench run: the library exports GetMyCorectAnswer: did you mean GetMyCorrectAnswer?";
    // The name as GCC and Clang mangle it: 13 is the length of PrepareStartT and 14 that of
    // TMyStartRecord. The parameter's type is part of the name, so a lookup of the plain name
    // fails.
    QTest::newRow("C++ names") << QStringLiteral(FIXTURE_WITHOUT_EXTERN_C_PATH)
                               << "itembench run: PrepareStartT is exported as the C++ name "
                                  "_Z13PrepareStartT14TMyStartRecord: declared without extern \"C\"; include "
                                  "item_module_api.h";
    QTest::newRow("nothing exported")
        << QStringLiteral(FIXTURE_HIDDEN_PATH)
        << "itembench run: the library exports no function at all: built with hidden visibility, the entry points "
           "lack the header's export macro (ITEM_EXPORT from item_module_api.h)";
}

void TestRunCommand::missingEntryPointHints()
{
    QFETCH(QString, library);
    QFETCH(QString, hint);
    const Finished run = itembench({"run", library});
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.errLines().value(0).contains(QRegularExpression(QStringLiteral(" lacks the entry points? "))), qPrintable(run.err));
    // Looks for a whole line equal to the hint, in any place after the finding, since a library
    // may earn several hints.
    QVERIFY2(run.errLines().mid(1).contains(hint), qPrintable(run.err));

    const Finished json = itembench({"run", library, "--format", "json"});
    QStringList findings;
    for (const QJsonValue &finding : parseObject(json.out)["failure"].toObject()["findings"].toArray())
        findings << QStringLiteral("itembench run: ") + finding.toString();
    // The same findings in the same order in both formats: the JSON holds them without the prefix,
    // which is put back here for the comparison.
    QCOMPARE(findings, run.errLines());
}

void TestRunCommand::jsonOfFailedRun()
{
    const Finished run = itembench({"run", FIXTURE_MISBEHAVING_PATH, "--format", "json"},
                                   withVariables({"ITEMBENCH_FIXTURE_MISBEHAVE=segv@PrepareAndShowModal"}));
    QCOMPARE(run.exitCode, 5);
    const QJsonObject json = parseObject(run.out);
    QCOMPARE(json["status"].toString(), QStringLiteral("crashed"));
    QCOMPARE(json["exitCode"].toInt(), 5);
    // What was known before the crash is kept: PrepareStartT had returned 0, so its value is there
    // although the run failed.
    QCOMPARE(json["PrepareStartT"].toInt(-1), 0);
    // Values the run never got to are null and not 0 or empty, so that they cannot be taken for
    // something the module returned.
    QVERIFY(json["result"].isNull());
    QVERIFY(json["outcome"].isNull());
    QVERIFY(json["getters"].isNull());
    const QJsonObject failure = json["failure"].toObject();
    QCOMPARE(failure["call"].toString(), QStringLiteral("PrepareAndShowModal"));
    QVERIFY2(failure["reason"].toString().contains("SIGSEGV"), qPrintable(failure["reason"].toString()));
    QVERIFY(json["timings"].toObject()["loadedMs"].toDouble(-1) >= 0);
    // The module crashed before a window was up, so this time is null while the time of loading is
    // a number.
    QVERIFY(json["timings"].toObject()["windowShownMs"].isNull());

    const Finished missing = itembench({"run", FIXTURE_NO_SHOW_QUESTION_PATH, "--format", "json"});
    QCOMPARE(missing.exitCode, 4);
    const QJsonObject lacking = parseObject(missing.out)["failure"].toObject();
    // The names come as an array, in the order the text message gives them, so no one has to split
    // the sentence.
    QCOMPARE(lacking["missingEntryPoints"].toArray(), (QJsonArray{"PrepareAndShowModal", "GetMyQuestion"}));
}

void TestRunCommand::junitFile_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("failureType"); // empty: the runs pass

    QTest::newRow("passing runs") << QStringList{} << 0 << QString();
    // The variable holds for both runs of the command, so each one fails: two test cases with two
    // failures.
    QTest::newRow("contract findings") << QStringList{"ITEMBENCH_FIXTURE_RESULT=3"} << 7 << "contract";
}

void TestRunCommand::junitFile()
{
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, failureType);

    QTemporaryDir folder;
    const QString path = folder.filePath("runs.xml");
    const Finished run = itembench({"run", FIXTURE_PLUGIN_PATH, "--repeat", "2", "--answer", "close", "--junit", path},
                                   withVariables(environment));
    // Writing the file does not change the status: failing runs still end with 7, and the file
    // must be there all the same.
    QCOMPARE(run.exitCode, exitCode);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // Grows by one at each start tag and shrinks at each end tag, so comparing it checks where an
    // element stands, not only its name.
    QStringList path_; // element names from the root down
    int testCases = 0, failures = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path_ << xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (path_ == QStringList{"testsuites", "testsuite"}) {
                QCOMPARE(attributes.value("name").toString(), QStringLiteral("libitem_fixture_plugin.so"));
                QCOMPARE(attributes.value("tests").toString(), QStringLiteral("2"));
                QCOMPARE(attributes.value("failures").toString(), failureType.isEmpty() ? "0" : "2");
            } else if (path_ == QStringList{"testsuites", "testsuite", "testcase"}) {
                ++testCases;
                // The name is made of the library, the options and the number of the run, which
                // keeps repeated runs apart in a test report.
                QCOMPARE(attributes.value("name").toString(),
                         QStringLiteral("libitem_fixture_plugin.so --answer close #%1").arg(testCases));
                bool isNumber = false;
                QVERIFY(attributes.value("time").toDouble(&isNumber) >= 0);
                QVERIFY(isNumber);
            } else if (path_ == QStringList{"testsuites", "testsuite", "testcase", "failure"}) {
                ++failures;
                QCOMPARE(attributes.value("type").toString(), failureType);
                QVERIFY(attributes.value("message").contains(QLatin1String("returned 3")));
            } else if (path_.size() == 4 && path_.last() == QLatin1String("system-out")) {
                // readElementText() also reads the end tag, so the loop never sees it and the name
                // must be taken off the list by hand. Otherwise each later element would seem to
                // lie one level too deep.
                QVERIFY(xml.readElementText().contains(QLatin1String("GetMyQuestion:")));
                path_.removeLast();
            } else if (path_ != QStringList{"testsuites"}) {
                // The list of elements is closed: a new one in the file has to be added here as
                // well.
                QFAIL(qPrintable(QStringLiteral("unexpected element ") + path_.join(u'/')));
            }
        } else if (xml.isEndElement()) {
            path_.removeLast();
        }
    }
    // Broken XML ends the loop just as the end of the file does, so the error has to be asked for
    // afterwards.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(testCases, 2);
    QCOMPARE(failures, failureType.isEmpty() ? 0 : 2);
}

void TestRunCommand::screenshot_data()
{
    QTest::addColumn<QStringList>("module");
    QTest::newRow("in-built module, in this process") << QStringList{"--built-in"};
    QTest::newRow("its plug-in, in an item host") << QStringList{ITEM_MODULE_PLUGIN_PATH};
}

// Takes the picture in both kinds of process, since in a host the window has to be drawn there and
// its size reported to the command. The file name is in Cyrillic to show that it reaches the disk
// unchanged.
void TestRunCommand::screenshot()
{
    QFETCH(QStringList, module);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("окно.png"));
    const Finished run =
        itembench(QStringList{"run"} + module + QStringList{"--screenshot", path, "--screenshot-after", "50", "--format", "json"});
    QCOMPARE(run.exitCode, 0);
    QImage picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(run.err));
    // The window at its design size, and something drawn in it: the
    // buttons' captions are dark on a light panel.
    QCOMPARE(picture.size(), QSize(577, 270));
    // Counts pixels with a grey value below 96 out of 255. The window has 577 * 270 = 155790 of
    // them, so 200 is a small share: enough to tell a drawn window from an empty panel without
    // tying the test to one font.
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 96 ? 1 : 0;
    QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
    QVERIFY2(run.err.contains(QStringLiteral("screenshot of the item window (577x270) saved to %1").arg(path)),
             qPrintable(run.err));
    // The JSON repeats the file and the size, so a program need not search the message on standard
    // error for them.
    const QJsonObject shot = parseObject(run.out).value("screenshot").toObject();
    QCOMPARE(shot.value("file").toString(), path);
    QCOMPARE(shot.value("width").toInt(), 577);
    QCOMPARE(shot.value("height").toInt(), 270);
}

void TestRunCommand::screenshotWithoutWindow()
{
    // The echoing fixture shows no window: a line says so, nothing is
    // written, and the run still passes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    const Finished run = itembench({"run", FIXTURE_PLUGIN_PATH, "--screenshot", path});
    QCOMPARE(run.exitCode, 0);
    // Proves that no empty or half-written picture is left behind for a later step to pick up.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(run.errLines(), QStringList{"itembench run: no screenshot: the module showed no item window"});
    QCOMPARE(run.outLines().size(), 16);
}

void TestRunCommand::screenshotsOfRepeatedRunsAreNumbered()
{
    QTemporaryDir dir;
    const Finished run = itembench({"run", ITEM_MODULE_PLUGIN_PATH, "--repeat", "2", "--answer", "dont-know",
                                    "--screenshot", dir.filePath(QStringLiteral("shot.png"))});
    QCOMPARE(run.exitCode, 0);
    // The number goes before the extension, so the second run does not overwrite the first one's
    // picture. The full list also shows that no plain shot.png was written.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"shot-1.png", "shot-2.png"}));
    for (const QString &name : {QStringLiteral("shot-1.png"), QStringLiteral("shot-2.png")})
        QCOMPARE(QImage(dir.filePath(name)).size(), QSize(577, 270));
    // With several runs each message names its run; a single run has no such prefix.
    QVERIFY2(run.err.contains(QStringLiteral("run 2: screenshot of the item window")), qPrintable(run.err));
}

void TestRunCommand::repeatLoadsAfreshEachRun()
{
    const Finished run = itembench({"run", FIXTURE_PLUGIN_PATH, "--repeat", "3"});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.outLines();
    // The reports follow each other without a separator, 48 lines in all, so report n starts at
    // line n * 16, counted from 0.
    QCOMPARE(lines.size(), 3 * 16);
    for (int report = 0; report < 3; ++report) {
        QCOMPARE(lines[report * 16], kDone);
        // GetMyReturnIntValue2 counts the windows since this copy was
        // loaded: 1 in every run when each run loads afresh.
        QCOMPARE(lines[report * 16 + 7], QStringLiteral("GetMyReturnIntValue2:"));
        // Offset 8 is the value below the name at offset 7. A copy kept loaded between the runs
        // would count on and give 1, 2, 3.
        QCOMPARE(lines[report * 16 + 8], QStringLiteral("1"));
    }
    // The summary goes to standard error, so standard output holds reports and nothing else.
    QCOMPARE(run.errLines(),
             QStringList{"itembench run: 3 runs of libitem_fixture_plugin.so: 3 passed; exit status 0"});
}

// With --repeat the JSON is an array with one object per run, so parseObject() does not fit here.
// A crash in one run does not stop the next: both are in the array.
void TestRunCommand::repeatAsJsonArray()
{
    const Finished run = itembench({"run", FIXTURE_MISBEHAVING_PATH, "--repeat", "2", "--format", "json"},
                                   withVariables({"ITEMBENCH_FIXTURE_MISBEHAVE=abort@DestroyMyDLGForm"}));
    QCOMPARE(run.exitCode, 5);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray runs = document.array();
    QCOMPARE(runs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(runs[i].toObject()["run"].toInt(), i + 1);
        // The fixture aborts only in the closing call, after the window has ended; the failure
        // must name that call and not the window's.
        QCOMPARE(runs[i].toObject()["failure"].toObject()["call"].toString(), QStringLiteral("DestroyMyDLGForm"));
    }
    // One line per failed run, each crash's backtrace below it, then the summary.
    QStringList findings;
    // Keeps the findings and the summary. What is left out is the heading of a backtrace, its
    // frames, which start with #, and the folded line of the host's frames.
    for (const QString &line : run.errLines()) {
        if (!line.contains(QStringLiteral(": backtrace of the crashed thread:")) && !line.contains(QStringLiteral(":   #"))
            && !line.contains(QStringLiteral(":   \u2026")))
            findings << line;
    }
    // One finding for each of the two failed runs and the summary after them.
    QCOMPARE(findings.size(), 3);
    QVERIFY(findings[0].startsWith("itembench run: run 1: the module crashed in DestroyMyDLGForm"));
    QVERIFY(findings[1].startsWith("itembench run: run 2: "));
    QVERIFY(run.errLines().contains(QStringLiteral("itembench run: run 2: backtrace of the crashed thread:")));
    // The summary repeats the status the command ends with, the one for a crash.
    QCOMPARE(findings[2],
             QStringLiteral("itembench run: 2 runs of libitem_fixture_misbehaving.so: 2 crashed; exit status 5"));
}

// Ties two programs' worth of code together: what the bench window saves must be read by the
// command without loss. The window is created in this process, the command runs as usual.
void TestRunCommand::settingsWrittenByTheBench()
{
    // The bench window writes its settings file as it does at close.
    BenchWindow bench;
    bench.form->fnMyDLLFN = QStringLiteral(FIXTURE_PLUGIN_PATH);
    bench.child<SpinEdit>("SpinEdit1")->setValue(12);
    bench.child<SpinEdit>("SpinEdit2")->setValue(-3);
    // Outer spaces and quotes are what a settings file loses most easily, as both can be taken for
    // part of its own syntax.
    bench.child<QLineEdit>("LEText")->setText(QStringLiteral("  Вопрос в \"кавычках\"  "));
    // Emptied on purpose: the field must come back empty and not as the design text it had before.
    bench.child<QLineEdit>("LETestImageFN")->clear();
    // The largest 32-bit integer, 2147483647.
    bench.child<SpinEdit>("SEWeightTest")->setValue(0x7fffffff);
    bench.child<QLineEdit>("LEMyScript")->setText(QStringLiteral("'скрипт'"));
    bench.child<SpinEdit>("SEiCurSecForTO")->setValue(0);
    const QString path = bench.form->settingsPath();
    // The command below reads this file, so a failed save must end the test here.
    QVERIFY(bench.form->SaveMyParam(path));

    const Finished run = itembench({"run", "--settings", path, "--format", "json"}, withVariables({"LC_ALL=C.UTF-8"}));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = parseObject(run.out);
    QCOMPARE(json["library"].toString(), QStringLiteral(FIXTURE_PLUGIN_PATH));
    const QJsonObject inputs = json["inputs"].toObject();
    QCOMPARE(inputs["ID"].toInt(), 12);
    QCOMPARE(inputs["MyTestType"].toInt(), -3);
    QCOMPARE(inputs["Text"].toString(), QStringLiteral("  Вопрос в \"кавычках\"  "));
    QCOMPARE(inputs["TestImageFN"].toString(), QString());
    // Not touched above, so it still has the design text of the form. Beside the emptied
    // TestImageFN it shows that empty and unchanged are told apart.
    QCOMPARE(inputs["TestSoundFN"].toString(), QStringLiteral("Пример TestSoundFN в записи описания"));
    QCOMPARE(inputs["WeightTest"].toInt(), 0x7fffffff);
    QCOMPARE(inputs["MyScript"].toString(), QStringLiteral("'скрипт'"));
    QCOMPARE(inputs["iCurSecForTO"].toInt(-1), 0);
    QCOMPARE(inputs["SecondsTO"].toInt(), 5);
    // Goes through all the steps: the form, the settings file, the command, the module and back,
    // spaces and quotes still in place.
    QCOMPARE(json["getters"].toObject()["GetMyQuestion"].toString(), QStringLiteral("  Вопрос в \"кавычках\"  "));

    // The command line has the last word: over the settings' library and values.
    const Finished over = itembench({"run", "--settings", path, "--built-in", "--id", "77", "--format", "json"});
    QCOMPARE(over.exitCode, 0);
    const QJsonObject overJson = parseObject(over.out);
    // The library from the settings does not clash with --built-in, though a LIBRARY given on the
    // command line does; the option simply replaces it.
    QCOMPARE(overJson["builtIn"].toBool(), true);
    QCOMPARE(overJson["inputs"].toObject()["ID"].toInt(), 77);
    // Only the ID was overridden, so the other values still come from the file.
    QCOMPARE(overJson["inputs"].toObject()["MyTestType"].toInt(), -3);
}

void TestRunCommand::noDisplayAtAll_data()
{
    QTest::addColumn<QStringList>("module");
    QTest::newRow("plug-in") << QStringList{ITEM_MODULE_PLUGIN_PATH};
    QTest::newRow("built-in") << QStringList{"--built-in"};
}

// The situation of a bare build machine. Both modules must open their window and be answered
// there, which shows that the command and the item host each cope without a display.
void TestRunCommand::noDisplayAtAll()
{
    QFETCH(QStringList, module);
    // No display, no platform chosen, and a locale that is not UTF-8: the
    // run still works and its report is UTF-8.
    QProcessEnvironment environment = testEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(variable));
    // LC_ALL outranks LANG and the other LC_ variables, so this one setting is enough whatever the
    // machine has.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    const Finished run = itembench(QStringList{"run"} + module + QStringList{"--answer", "ok"}, environment);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // The outcome line holds Cyrillic letters and the output is decoded as UTF-8, so a report
    // written in the encoding of the locale would not match.
    QCOMPARE(run.outLines(), emptyReportAfter(kDone));
}

// Needs the full application object, as the settings test creates the bench window with its
// widgets in this process.
QTEST_MAIN(TestRunCommand)
#include "tst_runcommand.moc"
