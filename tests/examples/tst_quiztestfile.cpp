// `itembench test FILE.toml` through the real executable, against the quiz
// built from examples/qt-quiz: its own test file passes, a wrong
// expectation fails with exit 7 naming expected and actual, every case is
// a JUnit test case and a JSON entry, the report holds the pictures, and a
// wrong test file names its place while the other cases still run.
#include "ItembenchProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Finished = FinishedItembench;

// Puts the subcommand in front of the caller's arguments and returns once the run is over, with
// its exit code and both output streams. cancelled() can't use it, since it has to send a signal
// while the process is still running.
Finished runTest(const QStringList &arguments)
{
    return runItembenchCommand(QStringLiteral(ITEMBENCH_PATH), QStringList{QStringLiteral("test")} + arguments, 100000);
}

// The build hands the plugin's path over in the environment. An unset variable gives an empty path
// here, which initTestCase() catches before a test copies from it.
QString quiz()
{
    return QString::fromLocal8Bit(qgetenv("EXAMPLE_QT_QUIZ_PLUGIN"));
}

// A folder laid out as the example's: the test file beside build/ with the quiz in it.
class QuizFolder {
public:
    // Each test makes a folder of its own, so files with the same name, such as t.toml, never meet
    // between tests or data rows.
    QuizFolder()
    {
        // QFile::copy() does not create missing folders, so build/ has to exist before the quiz is
        // copied into it.
        QDir(dir_.path()).mkpath(QStringLiteral("build"));
        // The name in the copy is fixed, whatever the plugin's own file is called, because kHeader
        // and the example's test file refer to the module by this relative path.
        QFile::copy(quiz(), dir_.filePath(QStringLiteral("build/libqt_quiz_item.so")));
    }

    // Returns the full path for the command line. An existing file of that name is replaced, as
    // WriteOnly truncates it.
    QString write(const QString &name, const QString &text) const
    {
        // The local QFile is closed and flushed when the function returns, so itembench, started
        // afterwards, reads the whole text. The text goes out as UTF-8, which TOML requires and
        // the Cyrillic control names depend on.
        QFile file(dir_.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        return file.fileName();
    }

    // Gives a path inside the folder without creating anything, for files and folders that
    // itembench is to write. moduleOption() passes a null QString to get the folder itself.
    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    // The folder is deleted with this member, so a QuizFolder must outlive the run and the reading
    // of the JUnit file or report that the run left in it.
    QTemporaryDir dir_;
};

const QString kHeader = QStringLiteral("module = \"build/libqt_quiz_item.so\"\n");

const QString kRightCase = QStringLiteral("[[case]]\n"
                                          "name = \"right\"\n"
                                          "steps = ['choose \"Волга\"', 'click \"Готово\"']\n"
                                          "expect = ['GetMyResult = 1']\n");

} // namespace

class TestQuizTestFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the other tests and runs none of them if it fails, so a plugin
    // that was not built is told once, with the path that was looked for.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(quiz()).isFile(), qPrintable(quiz()));
    }

    // The example's own file, as a module author runs it.
    void exampleFilePasses()
    {
        const QuizFolder folder;
        // The path is a macro set at compile time. The file is copied into the folder rather than
        // run in place, so that its relative module path leads to the quiz copied beside it.
        QFile example(QStringLiteral(EXAMPLE_QUIZ_TESTS));
        QVERIFY(example.open(QIODevice::ReadOnly));
        const QString file = folder.write(QStringLiteral("quiz-tests.toml"), QString::fromUtf8(example.readAll()));
        // Two jobs for four cases, so the result lines and the totals below are also checked with
        // cases running side by side.
        const Finished run = runTest({file, QStringLiteral("--jobs"), QStringLiteral("2")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("the right river and sea: passed\n")), qPrintable(run.out));
        // The summary has to be the last thing on standard output. The count follows the example's
        // file: adding a case there means changing both numbers here.
        QVERIFY2(run.out.endsWith(QStringLiteral("4 cases: 4 passed, 0 failed\n")), qPrintable(run.out));
    }

    // A wrong expectation is the module's failure: exit 7, expected and
    // actual named, with the case's place; the other case still passes.
    void wrongExpectation()
    {
        const QuizFolder folder;
        const QString file = folder.write(QStringLiteral("t.toml"),
                                          kHeader + kRightCase
                                              + QStringLiteral("\n[[case]]\nname = \"wrong\"\n"
                                                               "steps = ['choose \"Дунай\"', 'click \"Готово\"']\n"
                                                               "expect = ['GetMyResult = 1']\n"));
        // Only the path is made here; itembench creates the file, and it must do so although the
        // run ends with a failure.
        const QString junit = folder.path(QStringLiteral("t.xml"));
        const Finished run = runTest({file, QStringLiteral("--junit"), junit});
        QVERIFY2(run.exitCode == 7, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("right: passed\n")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("wrong: failed\n")), qPrintable(run.out));
        // The whole message is compared, with the test file's full path put in for %1. It goes to
        // standard error, while the passed and failed lines are on standard output.
        QVERIFY2(run.err.contains(QStringLiteral("itembench test: %1:7: case \"wrong\": expected GetMyResult = 1: "
                                                 "GetMyResult should be 1, it was 0\n")
                                      .arg(file)),
                 qPrintable(run.err));

        QFile xml(junit);
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(xml.readAll());
        // The space after the tag's name keeps closing tags out of the count, so 2 means two cases
        // and not two tags of one case.
        QCOMPARE(text.count(QStringLiteral("<testcase ")), 2);
        // The totals count both cases as tests and the wrong one alone as a failure; the right
        // case must not be missing from the file because its neighbour failed.
        QVERIFY2(text.contains(QStringLiteral("tests=\"2\"")) && text.contains(QStringLiteral("failures=\"1\"")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("name=\"wrong\"")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("expect GetMyResult = 1: not met (it was 0)")), qPrintable(text));
    }

    // JSON: an entry per case with its run's steps; the report: a page and
    // the pictures of the window, as shown and at a screenshot step.
    void jsonAndReport()
    {
        const QuizFolder folder;
        // The name holds <, > and & on purpose: in the JSON it must come back unchanged, and on
        // the page it must be escaped. The second of the three steps is the screenshot, which
        // fixes both the JSON index and the picture's number checked below.
        const QString file = folder.write(
            QStringLiteral("t.toml"),
            kHeader
                + QStringLiteral("[[case]]\nname = \"pictured <b>&</b>\"\n"
                                 "steps = ['choose \"Днепр\"', 'screenshot \"chosen.png\"', 'click \"Готово\"']\n"
                                 "expect = ['GetMyReturnIntValue1 = 3']\n"));
        // The folder does not exist yet, so the run has to create it before it can write the page
        // and the pictures.
        const QString report = folder.path(QStringLiteral("report"));
        const Finished run = runTest({file, QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--report"), report});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // fromJson() takes the whole of standard output. Any other text around the JSON would make
        // it return a null document, and the count of cases below would be 0 instead of 1.
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QJsonArray cases = json.value(QLatin1String("cases")).toArray();
        QCOMPARE(cases.size(), 1);
        const QJsonObject entry = cases.at(0).toObject();
        QCOMPARE(entry.value(QLatin1String("name")).toString(), QStringLiteral("pictured <b>&</b>"));
        QCOMPARE(entry.value(QLatin1String("status")).toString(), QStringLiteral("passed"));
        // The [[case]] line comes straight after the one-line header, hence 2.
        QCOMPARE(entry.value(QLatin1String("line")).toInt(), 2);
        const QJsonArray steps = entry.value(QLatin1String("run")).toObject().value(QLatin1String("steps")).toArray();
        QCOMPARE(steps.size(), 3);
        // The array counts from 0 and the pictures count steps from 1: entry 1 here is the
        // screenshot step whose picture is case-1-step-2.png.
        QCOMPARE(steps.at(1).toObject().value(QLatin1String("outcome")).toString(), QStringLiteral("done"));

        QFile page(report + QStringLiteral("/index.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY2(html.contains(QStringLiteral("<img src=\"case-1-end.png\"")), qPrintable(html));
        // The case's name is text on the page, not markup.
        QVERIFY2(html.contains(QStringLiteral("pictured &lt;b&gt;&amp;&lt;/b&gt;")) && !html.contains(QStringLiteral("<b>&")),
                 qPrintable(html));
        // One picture as the window was first shown, one for the screenshot step and one at the
        // end. The files take their names from the case's and step's numbers, not from the
        // chosen.png the step asked for.
        for (const QString &name :
             {QStringLiteral("case-1-shown.png"), QStringLiteral("case-1-step-2.png"), QStringLiteral("case-1-end.png")}) {
            // A missing or unreadable file gives a null QImage with width and height 0, so the
            // size check covers that as well as a picture too small to be the window.
            const QImage picture(report + u'/' + name);
            QVERIFY2(picture.width() > 100 && picture.height() > 100, qPrintable(name));
        }
        // With a report the step's picture goes there, not beside the working folder.
        QVERIFY(!QFileInfo::exists(QStringLiteral("chosen.png")));
    }

    // The top level's inputs reach every case; a case's own are merged over
    // them field by field, and a TOML date and time is a lesson start.
    void inputsMerged()
    {
        const QuizFolder folder;
        // The first case sets no inputs and must see the script from [inputs]. The second replaces
        // the script and adds lesson fields but leaves out the id, so its 3 can only come from the
        // top level. The module returns the script through a getter, so the expectations check
        // what really reached it.
        const QString file = folder.write(
            QStringLiteral("t.toml"),
            kHeader
                + QStringLiteral("[inputs]\nid = 3\nscript = \"верх\"\n"
                                 "[[case]]\nname = \"defaults\"\nsteps = ['press Escape']\n"
                                 "expect = ['GetMyScriptForReturn = \"верх\"']\n"
                                 "[[case]]\nname = \"own\"\n"
                                 // Long over, but without a lesson limit.
                                 "inputs = { script = \"своё\", lesson-start = 2025-10-09T11:46:42.500, lesson-seconds = 0 }\n"
                                 "steps = ['press Escape']\nexpect = ['GetMyScriptForReturn = \"своё\"']\n"));
        const Finished run = runTest({file, QStringLiteral("--format"), QStringLiteral("json")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonArray cases = QJsonDocument::fromJson(run.out.toUtf8()).object().value(QLatin1String("cases")).toArray();
        QCOMPARE(cases.size(), 2);
        // Entry 1 is the second case, as the JSON lists the cases in the file's order. The keys
        // here are the output's own spellings, ID and lessonStart, not the id and lesson-start of
        // the TOML file.
        const QJsonObject own = cases.at(1).toObject().value(QLatin1String("run")).toObject().value(QLatin1String("inputs")).toObject();
        QCOMPARE(own.value(QLatin1String("ID")).toInt(), 3);
        // Compared as text, so that the half second must survive and no time zone may be added to
        // TOML's local date and time.
        QCOMPARE(own.value(QLatin1String("lessonStart")).toString(), QStringLiteral("2025-10-09T11:46:42.500"));
    }

    // A wrong test: one line naming the place, the case and the step; the
    // right case still runs; exit 2, which wins over a module's failure.
    void wrongTests_data()
    {
        // The columns are filled by position in each row and fetched by name in wrongTests(), so
        // their order and names must match both. The body is put after kHeader; othersRun says
        // whether the right case must still have run. The first row's 8:22 is the quote that opens
        // the second string: nine characters of "steps = [", eleven of the first string and a
        // space come before it.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("inErrors");
        QTest::addColumn<bool>("othersRun");

        // Nothing runs when the file does not parse: the place and what was expected.
        QTest::newRow("no comma")
            << kRightCase + QStringLiteral("[[case]]\nname = \"a\"\nsteps = ['click \"x\"' 'click \"y\"']\n") << 2
            << QStringLiteral("t.toml:8:22: Error while parsing array: expected comma or closing ']'") << false;
        QTest::newRow("table header")
            << kRightCase + QStringLiteral("[[case]\nname = \"a\"\n") << 2
            << QStringLiteral("t.toml:6:8: Error while parsing table header: expected ']'") << false;
        QTest::newRow("string not closed")
            << kRightCase + QStringLiteral("[[case]]\nname = \"x\nsteps = []\n") << 2
            << QStringLiteral("t.toml:7:10: Error while parsing string") << false;
        // This file is valid TOML, but an unknown key at the top level stops the run all the same:
        // the right case does not run, unlike with an unknown key inside a case.
        QTest::newRow("unknown top-level key")
            << QStringLiteral("modules = \"x.so\"\n") + kRightCase << 2
            << QStringLiteral("t.toml:2:1: unknown key 'modules'") << false;
        QTest::newRow("unknown input")
            << QStringLiteral("[inputs]\nsecs = 3\n") + kRightCase << 2
            << QStringLiteral("t.toml:3:1: inputs: unknown key 'secs'") << false;
        QTest::newRow("unknown key in a case")
            << kRightCase + QStringLiteral("[[case]]\nname = \"typo\"\nstep = ['click \"Готово\"']\n") << 2
            << QStringLiteral("t.toml:8:1: case \"typo\": unknown key 'step' in a case") << true;
        // Errors in a step name the line of its [[case]] and then the step by number, counted from
        // 1. The expected text stops after the colon, leaving the wording of the reason open.
        QTest::newRow("unknown step")
            << kRightCase + QStringLiteral("[[case]]\nname = \"tap\"\nsteps = ['click \"Готово\"', 'tap \"Волга\"']\n") << 2
            << QStringLiteral("t.toml:6: case \"tap\": step 2 (tap \"Волга\"): ") << true;
        QTest::newRow("missing control")
            << kRightCase + QStringLiteral("[[case]]\nname = \"D\"\nsteps = ['click \"Вариант D\"']\n") << 2
            << QStringLiteral("t.toml:6: case \"D\": step 1 (click \"Вариант D\"): no control \"Вариант D\"; the window has")
            << true;
        // The first step closes the window, so the second one has nothing to act on. That counts
        // as a mistake in the test, exit 2, and not as a failed expectation of the module.
        QTest::newRow("window closed")
            << kRightCase + QStringLiteral("[[case]]\nname = \"late\"\nsteps = ['click \"Готово\"', 'choose \"Дунай\"']\n")
            << 2 << QStringLiteral("t.toml:6: case \"late\": step 2 (choose \"Дунай\"): the window had ended before this step")
            << true;
        QTest::newRow("unknown getter")
            << kRightCase + QStringLiteral("[[case]]\nname = \"score\"\nexpect = ['GetMyScore = 1']\n") << 2
            << QStringLiteral("t.toml:6: case \"score\": expectation 1 (GetMyScore = 1): GetMyScore is no getter") << true;
        // The control never appears, so the step has to give up after its own 100 ms and say how
        // long it waited.
        QTest::newRow("wait is bounded")
            << kRightCase + QStringLiteral("[[case]]\nname = \"wait\"\nsteps = ['wait for \"Проверить\" within 100ms']\n")
            << 2 << QStringLiteral("t.toml:6: case \"wait\": step 1 (wait for \"Проверить\" within 100ms): waited 100 ms")
            << true;
        QTest::newRow("no name")
            << kRightCase + QStringLiteral("[[case]]\nsteps = []\n") << 2
            << QStringLiteral("t.toml:6: case \"\": the case has no name") << true;
        QTest::newRow("same name twice")
            << kRightCase + kRightCase << 2 << QStringLiteral("t.toml:6: case \"right\": another case before it has this name")
            << true;
        // Both a wrong test and a module's failure: the wrong test wins.
        QTest::newRow("wrong test and failure")
            << QStringLiteral("[[case]]\nname = \"fails\"\nsteps = ['press Escape']\nexpect = ['GetMyResult = 1']\n")
                   + kRightCase + QStringLiteral("[[case]]\nname = \"bad\"\nexpect = ['GetMyResult == 1']\n")
            << 2 << QStringLiteral("case \"bad\": expectation 1 (GetMyResult == 1)") << true;
    }

    void wrongTests()
    {
        QFETCH(QString, body);
        QFETCH(int, exitCode);
        QFETCH(QString, inErrors);
        QFETCH(bool, othersRun);
        const QuizFolder folder;
        // The header is put in front of all the rows' bodies here, which is why the line numbers
        // in the table start from 2.
        const QString file = folder.write(QStringLiteral("t.toml"), kHeader + body);
        const Finished run = runTest({file});
        // The two streams go into one arg() call, so they are filled in a single pass and a
        // percent sign followed by a digit in the first can't be taken for a placeholder.
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.exitCode).arg(run.out, run.err)));
        QVERIFY2(run.err.contains(inErrors), qPrintable(run.err));
        // One line for the slip.
        const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
        // contains() above would also accept the same message printed twice; here exactly one line
        // may hold it.
        QVERIFY2(std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(inErrors); }) == 1,
                 qPrintable(run.err));
        // Works both ways: where the file as a whole is refused, a "right: passed" line is itself
        // an error.
        QCOMPARE(run.out.contains(QStringLiteral("right: passed\n")), othersRun);
    }

    // SIGTERM ends the case under way with its host and runs no more; the
    // JUnit file is still written: the case under way an error, the others
    // skipped; exit 143.
    void cancelled()
    {
        const QuizFolder folder;
        QString body = kHeader;
        // Each case waits up to 60 s for a control that never comes, so the first is still under
        // way when the signal is sent, and would not have finished by itself in the time allowed
        // below.
        for (int i = 1; i <= 3; ++i)
            body += QStringLiteral("[[case]]\nname = \"w%1\"\nsteps = ['wait for \"Никогда\" within 60s']\n").arg(i);
        const QString file = folder.write(QStringLiteral("t.toml"), body);
        const QString junit = folder.path(QStringLiteral("t.xml"));
        // Started directly, not through runTest(), because the test has to read its output and
        // signal it while it runs. One job keeps the second and third cases from starting, so
        // which case gets which result is certain.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ITEMBENCH_PATH), {QStringLiteral("test"), file, QStringLiteral("--jobs"), QStringLiteral("1"),
                                                       QStringLiteral("--junit"), junit, QStringLiteral("--verbose")});
        // The first case's steps have reached its host.
        QByteArray errors;
        // Each read returns just the bytes that came since the last one, so they are collected:
        // the text looked for may arrive in two pieces. The line is there because of --verbose;
        // signalling earlier could hit the process before a case had begun.
        QTRY_VERIFY_WITH_TIMEOUT((errors += process.readAllStandardError()).contains("to host: STEPS"), 30000);
        process.terminate();
        QVERIFY(process.waitForFinished(20000));
        // 128 plus 15, the number of SIGTERM, as shells report it. The process must exit with this
        // code itself, after it has written the JUnit file.
        QCOMPARE(process.exitCode(), 143);
        QFile xml(junit);
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(xml.readAll());
        QVERIFY2(text.contains(QStringLiteral("<error type=\"cancelled\" message=\"cancelled by SIGTERM\"")), qPrintable(text));
        // Three cases less the one under way, which is reported as the error above.
        QCOMPARE(text.count(QStringLiteral("<skipped")), 2);
    }

    // A wrong command line is told before any case runs.
    void commandLine_data()
    {
        // FILE stands for a valid test file that commandLine() writes first, so in those rows the
        // options are the only thing wrong.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no file") << QStringList{} << QStringLiteral("itembench test: no test file given");
        QTest::newRow("missing file") << QStringList{QStringLiteral("nosuch.toml")}
                                      << QStringLiteral("itembench test: nosuch.toml: cannot read the test file: no such file");
        QTest::newRow("a folder") << QStringList{QStringLiteral("/tmp")}
                                  << QStringLiteral("itembench test: /tmp: cannot read the test file: not a regular file");
        // The test file itself is given as the report folder: a path that exists but can't be used
        // as one.
        QTest::newRow("report is a file") << QStringList{QStringLiteral("FILE"), QStringLiteral("--report"), QStringLiteral("FILE")}
                                          << QStringLiteral("is not a folder");
        // Shard 3 of 2 has the right form but lies outside the range from 1 to N.
        QTest::newRow("shard") << QStringList{QStringLiteral("FILE"), QStringLiteral("--shard"), QStringLiteral("3/2")}
                               << QStringLiteral("--shard takes K/N");
        QTest::newRow("jobs") << QStringList{QStringLiteral("FILE"), QStringLiteral("--jobs"), QStringLiteral("0")}
                              << QStringLiteral("--jobs takes a whole number above 0");
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const QuizFolder folder;
        const QString file = folder.write(QStringLiteral("t.toml"), kHeader + kRightCase);
        // QFETCH makes a local copy, so the row's own data stays as it was. The replacement is
        // case-sensitive and leaves nosuch.toml alone.
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        const Finished run = runTest(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // The right case would pass if it ran, so the word "passed" on standard output would show
        // that a case had been started in spite of the error.
        QVERIFY2(!run.out.contains(QStringLiteral("passed")), qPrintable(run.out));
    }

    // --module runs the file against another build: it stands for the
    // file's top-level module only, a case's own module stays, and a LIB
    // that is not there is told before any case runs.
    void moduleOption_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("module"); // FOLDER: the test's folder; relative: to the working folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("inOutput");

        // The folder never holds build/gone.so, so the right case can pass only if --module really
        // took the place of the file's own module.
        const QString gone = QStringLiteral("module = \"build/gone.so\"\n") + kRightCase;
        QTest::newRow("instead of the file's") << gone << QStringLiteral("FOLDER/other-build/quiz.so") << 0
                                               << QStringList{QStringLiteral("right: passed\n")};
        QTest::newRow("relative to the working folder") << gone << QStringLiteral("relative:other-build/quiz.so") << 0
                                                        << QStringList{QStringLiteral("right: passed\n")};
        // The other build is no module at all: the case that takes it fails
        // to load, the one with its own module passes.
        QTest::newRow("a case's own module stays")
            << kHeader + kRightCase + QStringLiteral("module = \"build/libqt_quiz_item.so\"\n")
                   + QStringLiteral("[[case]]\nname = \"other\"\nsteps = ['press Escape']\n")
            << QStringLiteral("FOLDER/not-a-module.so") << 3
            << QStringList{QStringLiteral("right: passed\n"), QStringLiteral("other: error\n"),
                           QStringLiteral("case \"other\": cannot load FOLDER/not-a-module.so")};
        // Exit 2, a wrong command line, against 3 in the row above, where the file is there but
        // can't be loaded and so just the case that takes it is in error.
        QTest::newRow("no such file") << gone << QStringLiteral("FOLDER/absent.so") << 2
                                      << QStringList{QStringLiteral("itembench test: --module: FOLDER/absent.so: no such file\n")};
        QTest::newRow("a folder") << gone << QStringLiteral("FOLDER/other-build") << 2
                                  << QStringList{QStringLiteral("itembench test: --module: FOLDER/other-build: not a file\n")};
    }

    void moduleOption()
    {
        QFETCH(QString, body);
        QFETCH(QString, module);
        QFETCH(int, exitCode);
        QFETCH(QStringList, inOutput);
        const QuizFolder folder;
        QDir(folder.path(QString())).mkpath(QStringLiteral("other-build"));
        QVERIFY(QFile::copy(quiz(), folder.path(QStringLiteral("other-build/quiz.so"))));
        // A regular file that is no library: it gets past the check that the file exists and fails
        // when a case tries to load it.
        folder.write(QStringLiteral("not-a-module.so"), QStringLiteral("not a library"));
        const QString root = QDir(folder.path(QString())).absolutePath();
        // The prefix is nine characters long. "relative:other-build/quiz.so" becomes the quiz's
        // path under root, rewritten as seen from the current folder. The temporary folder is
        // elsewhere, so this shows that --module is resolved against the working folder, not the
        // test file's.
        if (module.startsWith(QLatin1String("relative:")))
            module = QDir::current().relativeFilePath(root + u'/' + module.mid(9));
        module.replace(QStringLiteral("FOLDER"), root);
        // The messages repeat the path as it was given, so the same replacement is made in the
        // expected texts.
        inOutput.replaceInStrings(QStringLiteral("FOLDER"), root);
        QVERIFY(!QFileInfo(module).isAbsolute() || module.startsWith(root));

        const QString file = folder.write(QStringLiteral("t.toml"), body);
        const Finished run = runTest({file, QStringLiteral("--module"), module});
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.exitCode).arg(run.out, run.err)));
        // Results are on standard output and errors on standard error; the rows don't say which,
        // so either will do.
        for (const QString &text : inOutput)
            QVERIFY2(run.out.contains(text) || run.err.contains(text), qPrintable(run.out + run.err));
        // With exit 2 the option was refused before any case ran, so there may be no result lines.
        // The row with exit 3 does print them.
        if (exitCode == 2)
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    }

    // Shards split the cases by their order in the file, each in exactly one.
    void shards()
    {
        const QuizFolder folder;
        QString body = kHeader;
        for (int i = 1; i <= 5; ++i)
            body += QStringLiteral("[[case]]\nname = \"c%1\"\nsteps = ['press Escape']\nexpect = ['PrepareAndShowModal = 2']\n").arg(i);
        const QString file = folder.write(QStringLiteral("t.toml"), body);
        QStringList seen;
        for (const QString &shard : {QStringLiteral("1/2"), QStringLiteral("2/2")}) {
            // More jobs than one, so cases may finish in any order; the JSON must still list them
            // in the file's order, or the comparison below fails.
            const Finished run = runTest({file, QStringLiteral("--shard"), shard, QStringLiteral("--jobs"), QStringLiteral("3"),
                                          QStringLiteral("--format"), QStringLiteral("json")});
            QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
            const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
            for (const QJsonValue &entry : json.value(QLatin1String("cases")).toArray())
                seen << entry.toObject().value(QLatin1String("name")).toString();
        }
        // Of five cases the first shard takes the 1st, 3rd and 5th and the second the 2nd and 4th.
        // Comparing the joined list in order also shows that none was left out or run twice.
        QCOMPARE(seen, (QStringList{QStringLiteral("c1"), QStringLiteral("c3"), QStringLiteral("c5"), QStringLiteral("c2"),
                                    QStringLiteral("c4")}));
    }
};

// No GUI application is needed: the windows belong to the processes itembench starts, and QImage
// loads the pictures without one.
QTEST_GUILESS_MAIN(TestQuizTestFile)
#include "tst_quiztestfile.moc"
