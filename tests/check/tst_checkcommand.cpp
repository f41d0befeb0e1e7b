// `itembench check` as a command: its options, its exit statuses when it
// cannot start, its JUnit and JSON output, and checks that end in a hang or
// cannot drive a window. Most runs pick a few checks with --only.
#include "CheckProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// Runs the command with one argument list after another and compares the exit status, the two
// output streams, the statuses read from the output and the files written with what is expected. A
// slot ending in _data fills a table, and Qt Test calls the slot of the same name once per row;
// QFETCH finds a column by its name, so names and types must agree in both. The slots share no
// state: each makes its own runs, and those that need files make them in a temporary folder, so a
// slot can be run alone.
class TestCheckCommand : public QObject {
    Q_OBJECT

private slots:
    void usageErrors_data();
    void usageErrors();
    void libraryThatCannotBeLoaded_data();
    void libraryThatCannotBeLoaded();
    void missingEntryPoints();
    void dllReadWithoutWine();
    void reportOfModulesThatCannotBeChecked_data();
    void reportOfModulesThatCannotBeChecked();
    void helpListsEveryCheck();
    void junitAsACiJobKeepsIt();
    void onlyAndSkipPickChecks_data();
    void onlyAndSkipPickChecks();
    void startDateNotesTheReturn_data();
    void startDateNotesTheReturn();
    void junitHasOneCasePerCheck();
    void jsonReport();
    void hangNamesTheCall();
    void windowlessModuleIsNotApplicable();
    void verboseTracesEachCheck();
};

// Each row pairs an argument list with a part of the message it must give. The slot below expects
// exit status 2 for all of them, so a row belongs here only if the command line itself is refused.
void TestCheckCommand::usageErrors_data()
{
    // A real module stands in the rows so that the options are what is wrong; a path that does not
    // exist could end the run with status 3 instead.
    const QString plugin = QStringLiteral(ITEM_MODULE_PLUGIN_PATH);
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no library") << QStringList{} << QStringLiteral("no library given");
    QTest::newRow("library and built-in") << QStringList{QStringLiteral("--built-in"), plugin}
                                          << QStringLiteral("either LIBRARY or --built-in");
    // A folder can be given as LIBRARY too, as junitAsACiJobKeepsIt does, so with --built-in it
    // must be refused in the same words as a file.
    QTest::newRow("built-in and a folder") << QStringList{QStringLiteral("--built-in"), QStringLiteral("/tmp")}
                                           << QStringLiteral("either LIBRARY or --built-in");
    // The first name of the list is a valid one: the message has to quote the name that is wrong,
    // not the whole list.
    QTest::newRow("unknown check") << QStringList{QStringLiteral("--only"), QStringLiteral("exports,speed"), plugin}
                                   << QStringLiteral("unknown check 'speed'");
    // Check names are compared by case: there is a check called memory, yet Memory is unknown.
    QTest::newRow("unknown skipped check") << QStringList{QStringLiteral("--skip"), QStringLiteral("Memory"), plugin}
                                           << QStringLiteral("unknown check 'Memory'");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), plugin} << QStringLiteral("unknown option --fast");
    QTest::newRow("zero timeout") << QStringList{QStringLiteral("--timeout"), QStringLiteral("0"), plugin}
                                  << QStringLiteral("--timeout");
    // Numbers too large for an option say so, with the most it takes.
    QTest::newRow("huge timeout") << QStringList{plugin, QStringLiteral("--timeout"), QStringLiteral("1e308")}
                                  << QStringLiteral("--timeout: '1e308' is too large (at most 86400 seconds)");
    // 99999999999 does not fit a 32-bit integer, whose largest value is 2147483647. A conversion
    // that fails on it must still be reported as too large and not as something other than a
    // number.
    QTest::newRow("huge repeat") << QStringList{plugin, QStringLiteral("--repeat"), QStringLiteral("99999999999")}
                                 << QStringLiteral("--repeat: '99999999999' is too large (at most 1000)");
    // The limit named here is the largest 32-bit signed integer.
    QTest::newRow("huge jobs") << QStringList{plugin, QStringLiteral("--jobs"), QStringLiteral("99999999999")}
                               << QStringLiteral("--jobs: '99999999999' is too large (at most 2147483647)");
    // The value has twenty digits, as has the limit, 2^64 - 1, but is larger. It overflows even an
    // unsigned 64-bit conversion, so the row covers an overflow that the smaller numbers above do
    // not reach.
    QTest::newRow("huge seed") << QStringList{plugin, QStringLiteral("--seed"), QStringLiteral("99999999999999999999")}
                               << QStringLiteral("--seed: '99999999999999999999' is too large (at most 18446744073709551615)");
    // Too far below zero for 32 bits as well: the sign decides the message, so it must not be
    // called too large.
    QTest::newRow("negative jobs") << QStringList{plugin, QStringLiteral("--jobs"), QStringLiteral("-99999999999")}
                                   << QStringLiteral("--jobs takes a whole number above 0");
    QTest::newRow("timeout not a number") << QStringList{plugin, QStringLiteral("--timeout"), QStringLiteral("soon")}
                                          << QStringLiteral("--timeout");
    QTest::newRow("format") << QStringList{QStringLiteral("--format"), QStringLiteral("xml"), plugin}
                            << QStringLiteral("--format takes text or json");
    // The option stands last so that no value follows it; with the module after it, the module's
    // path would be taken for the file.
    QTest::newRow("junit without file") << QStringList{plugin, QStringLiteral("--junit")} << QStringLiteral("--junit needs");
    QTest::newRow("report without folder") << QStringList{plugin, QStringLiteral("--report")} << QStringLiteral("--report needs a folder");
    // The module serves twice, as the library to check and as an existing file where a folder is
    // wanted.
    QTest::newRow("report onto a file") << QStringList{plugin, QStringLiteral("--report"), plugin}
                                        << QStringLiteral("is not a folder");
    // --skip takes away the one check that --only picked. An empty selection has to be an error,
    // since a run of no checks would otherwise end without a failure and look like a pass.
    QTest::newRow("nothing left") << QStringList{QStringLiteral("--only"), QStringLiteral("exports"),
                                                 QStringLiteral("--skip"), QStringLiteral("exports"), plugin}
                                  << QStringLiteral("no check left");
}

// The message goes to the error stream alone: standard output has to stay empty, so that whoever
// reads a report from it gets no stray text.
void TestCheckCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CheckRun run = runCheck(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("itembench check: ")), run.transcript());
    QVERIFY2(run.err.contains(message), run.transcript());
    // Exactly one line break: the message has to end its line, and a usage text printed after it
    // would fail the row.
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
}

void TestCheckCommand::libraryThatCannotBeLoaded_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QStringLiteral("/nonexistent/libnothing.so") << QStringLiteral("no such file");
    // Adjacent literals are joined at compile time, so the expected message is the path followed
    // by a colon and a space. The reason after it is left open.
    QTest::newRow("not a library") << QStringLiteral(THIS_SOURCE_FILE) << QStringLiteral(THIS_SOURCE_FILE ": ");
}

// Status 3 tells a library that cannot be loaded from a wrong command line (2), a failed check (1)
// and missing entry points (4).
void TestCheckCommand::libraryThatCannotBeLoaded()
{
    QFETCH(QString, library);
    QFETCH(QString, message);
    const CheckRun run = runCheck({library});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("itembench check: ")) && run.err.contains(message), run.transcript());
}

// With an entry point missing, the exports check fails and names it, and every other check is not
// applicable instead of failing for the same cause.
void TestCheckCommand::missingEntryPoints()
{
    const CheckRun run = runCheck({QStringLiteral(FIXTURE_NO_RESULT_PATH)});
    QVERIFY2(run.exitCode == 4, run.transcript());
    QVERIFY2(run.err.contains(QStringLiteral("entry point missing: GetMyResult")), run.transcript());
    QCOMPARE(run.statusOf.value(QStringLiteral("exports")), QStringLiteral("failed"));
    QCOMPARE(run.reasonOf.value(QStringLiteral("exports")), QStringLiteral("missing or not code: GetMyResult"));
    // Taken from the full list of names, so a check added later is expected here without a change
    // to this slot.
    QStringList others = allCheckNames();
    others.removeOne(QStringLiteral("exports"));
    QCOMPARE(run.checksWith(QStringLiteral("not applicable")), sortedNames(others));
    // The counts stand in the order passed, failed, not applicable.
    QCOMPARE(run.summary, summaryLine(0, 1, int(others.size())));

    // Why it is missing, as far as the exports tell: a note of the exports check.
    const CheckRun misspelt = runCheck({QStringLiteral(FIXTURE_MISSPELT_PATH), QStringLiteral("--only"),
                                        QStringLiteral("exports")});
    // A missing entry point gives 4 even when exports is the only check picked; the 1 of an
    // ordinary failed check would hide that the module is incomplete.
    QVERIFY2(misspelt.exitCode == 4, misspelt.transcript());
    QVERIFY2(misspelt.out.contains(
                 QStringLiteral("  note: the library exports GetMyCorectAnswer: did you mean GetMyCorrectAnswer?\n")),
             misspelt.transcript());
}

void TestCheckCommand::dllReadWithoutWine()
{
    // No Wine here: the DLLs cannot run, their export tables are read.
    QProcessEnvironment noWine = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is kept, and the change is handed to the runs below instead of
    // being set in this process, so the other slots do not see it.
    noWine.insert(QStringLiteral("ITEMBENCH_WINE"), QStringLiteral("/nonexistent/wine"));
    QStringList others = allCheckNames();
    others.removeOne(QStringLiteral("exports"));

    // The second argument is spelled out only to reach the third, the environment.
    const CheckRun good = runCheck({QStringLiteral(WINDOWS_FIXTURE_DIR "/item_fixture_echo_32.dll")}, 120000, noWine);
    // Checks that are not applicable do not make a run fail: exports passes from the export table
    // alone, and the status is 0.
    QVERIFY2(good.exitCode == 0, good.transcript());
    QCOMPARE(good.statusOf.value(QStringLiteral("exports")), QStringLiteral("passed"));
    QCOMPARE(good.checksWith(QStringLiteral("not applicable")), sortedNames(others));
    // The reason has to blame the missing Wine, so that nobody looks for the fault in the module.
    QCOMPARE(good.reasonOf.value(QStringLiteral("texts")), QStringLiteral("the DLL cannot run here: Wine is not installed"));

    const CheckRun decorated =
        runCheck({QStringLiteral(WINDOWS_FIXTURE_DIR "/item_fixture_decorated_32.dll")}, 120000, noWine);
    // An entry point exported under a decorated name counts as missing, hence 4 and not 1.
    QVERIFY2(decorated.exitCode == 4, decorated.transcript());
    QCOMPARE(decorated.statusOf.value(QStringLiteral("exports")), QStringLiteral("failed"));
    // In 32-bit Windows stdcall names the number after @ is the size of the arguments in bytes.
    // PrepareStartT takes a TMyStartRecord by value, so the 36 expected here changes when that
    // record changes size.
    QVERIFY2(decorated.out.contains(QStringLiteral("  note: PrepareStartT is exported as the decorated name "
                                                   "PrepareStartT@36: link with --kill-at (or use "
                                                   "item_module_add_plugin)\n")),
             decorated.transcript());
}

// The two rows differ in how far the command gets: the first file cannot be loaded at all (3), the
// second loads but lacks an entry point (4). A report is expected from both.
void TestCheckCommand::reportOfModulesThatCannotBeChecked_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("shown");
    QTest::newRow("not a library") << QStringLiteral(THIS_SOURCE_FILE) << 3 << QStringLiteral("not checked: ");
    QTest::newRow("missing entry point") << QStringLiteral(FIXTURE_NO_RESULT_PATH) << 4
                                         << QStringLiteral("\u2717 GetMyResult missing");
}

void TestCheckCommand::reportOfModulesThatCannotBeChecked()
{
    // Whoever reads the report instead of the log learns why, too.
    QFETCH(QString, library);
    QFETCH(int, exitCode);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    // Only the path is made up here; the command has to create the folder itself.
    const QString folder = dir.filePath(QStringLiteral("report"));
    const CheckRun run = runCheck({library, QStringLiteral("--only"), QStringLiteral("exports,texts"),
                                   QStringLiteral("--report"), folder});
    QVERIFY2(run.exitCode == exitCode, run.transcript());
    QFile page(folder + QStringLiteral("/index.html"));
    QVERIFY2(page.open(QIODevice::ReadOnly), run.transcript());
    const QString html = QString::fromUtf8(page.readAll());
    QVERIFY(html.contains(QStringLiteral("<header class=\"verdict failed\"")));
    QVERIFY2(html.contains(shown), qPrintable(html));
    // The page has to name the same status the process ended with, 3 or 4 by row.
    QVERIFY(html.contains(QStringLiteral("exit status %1").arg(exitCode)));
}

// A CI job keeps the JUnit files and the report as artifacts, elsewhere
// than where they were made: the report is named relative to the JUnit
// file, and a module's cases are of one class in `run`, `check` and a
// folder's check alike, so that a viewer puts them together.
void TestCheckCommand::junitAsACiJobKeepsIt()
{
    QTemporaryDir dir;
    // The modules folder holds nothing but the one module copied into it, so the folder's check
    // and the check of the single file have the same cases to name.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("modules")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ci")));
    // The file name matters: the class name expected at the end, good_so, is derived from good.so.
    const QString module = dir.filePath(QStringLiteral("modules/good.so"));
    QVERIFY(QFile::copy(QStringLiteral(FIXTURE_PLUGIN_PATH), module));
    QProcess run;
    // Started directly, because runCheck is for the check command and this is `run`, the other
    // command whose JUnit class has to agree.
    run.start(QStringLiteral(ITEMBENCH_PATH), {QStringLiteral("run"), module, QStringLiteral("--junit"),
                                               dir.filePath(QStringLiteral("run.xml"))});
    // False after 60 seconds or if the program could not be started, so a stuck run fails here
    // instead of blocking the test.
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    // The JUnit file and the report go to sibling folders, ci and html, so that a right relative
    // path has to climb out of one and into the other.
    const CheckRun one = runCheck({module, QStringLiteral("--only"), QStringLiteral("exports"), QStringLiteral("--junit"),
                                   dir.filePath(QStringLiteral("ci/one.xml")), QStringLiteral("--report"),
                                   dir.filePath(QStringLiteral("html/one"))});
    QVERIFY2(one.exitCode == 0, one.transcript());
    const CheckRun folder = runCheck({dir.filePath(QStringLiteral("modules")), QStringLiteral("--only"),
                                      QStringLiteral("exports"), QStringLiteral("--junit"),
                                      dir.filePath(QStringLiteral("ci/folder.xml")), QStringLiteral("--report"),
                                      dir.filePath(QStringLiteral("html/folder"))});
    QVERIFY2(folder.exitCode == 0, folder.transcript());

    static const QRegularExpression className(QStringLiteral("classname=\"([^\"]*)\""));
    static const QRegularExpression reportProperty(QStringLiteral("<property name=\"report\" value=\"([^\"]*)\""));
    // Gathers the class names of all three files; duplicates go only after the loop, so one
    // differing name in any file is enough to fail the comparison.
    QStringList classes;
    for (const QString &name : {QStringLiteral("run.xml"), QStringLiteral("ci/one.xml"), QStringLiteral("ci/folder.xml")}) {
        QFile junit(dir.filePath(name));
        QVERIFY2(junit.open(QIODevice::ReadOnly), qPrintable(name));
        const QString xml = QString::fromUtf8(junit.readAll());
        for (const QRegularExpressionMatch &match : className.globalMatch(xml))
            classes << match.captured(1);
        // The run was given no --report, so there is no report property to look for in its file.
        if (name == QLatin1String("run.xml"))
            continue;
        const QRegularExpressionMatch report = reportProperty.match(xml);
        QVERIFY2(report.hasMatch(), qPrintable(xml));
        // From ci/one.xml the way to html/one starts with ../html/. An absolute path, or one
        // relative to the working directory, fails here.
        QVERIFY2(report.captured(1).startsWith(QStringLiteral("../html/")), qPrintable(report.captured(1)));
        // The path is resolved as a viewer would do it, from the JUnit file's folder: it has to
        // lead to something that exists, not merely look relative.
        QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("ci/") + report.captured(1))), qPrintable(report.captured(1)));
    }
    classes.removeDuplicates();
    // One name has to be left, with the dot of good.so turned into an underscore, since JUnit
    // viewers commonly read dots in a class name as package separators. An empty list, from files
    // without a class name, fails as well.
    QCOMPARE(classes, QStringList{QStringLiteral("good_so")});
}

void TestCheckCommand::helpListsEveryCheck()
{
    const CheckRun run = runCheck({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    // A name counts only at the start of an indented line and with a space after it, so neither a
    // mention inside a description nor a longer name that begins alike will do.
    for (const QString &name : allCheckNames())
        QVERIFY2(run.out.contains(QStringLiteral("\n  ") + name + QLatin1Char(' ')), qPrintable(name));
    // --list gives the same lines and nothing else, with or without a library.
    for (const QStringList &arguments : {QStringList{"--list"}, QStringList{"--list", "/nonexistent/lib.so"}}) {
        const CheckRun list = runCheck(arguments);
        QCOMPARE(list.exitCode, 0);
        // Empty parts are dropped because the last line break would otherwise leave an empty
        // string behind and make the count one too high.
        const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Every check run by default, and memcheck, run only when asked for.
        QCOMPARE(lines.size(), allCheckNames().size() + 1);
        QVERIFY2(lines.constLast().startsWith(QStringLiteral("  memcheck ")), qPrintable(list.out));
        // Compared with a line break on both sides, so the whole line has to stand in the help,
        // not just a part of it.
        for (const QString &line : lines)
            QVERIFY2(run.out.contains(QLatin1Char('\n') + line + QLatin1Char('\n')), qPrintable(line));
        QCOMPARE(list.err, QString());
    }
    // The help has to explain the exit statuses too; one line of them is sampled.
    QVERIFY(run.out.contains(QStringLiteral("4  entry points are missing")));
}

void TestCheckCommand::onlyAndSkipPickChecks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    // Asked for as start-date, exports but expected the other way round: --only picks checks, it
    // does not order them.
    QTest::newRow("only, in report order") << QStringList{QStringLiteral("--only"), QStringLiteral("start-date,exports")}
                                           << QStringList{QStringLiteral("exports"), QStringLiteral("start-date")};
    // A second --only adds to the first. If it replaced it, exports would be absent from the
    // result.
    QTest::newRow("only given twice") << QStringList{QStringLiteral("--only"), QStringLiteral("exports"), QStringLiteral("--only"), QStringLiteral("start-date")}
                                      << QStringList{QStringLiteral("exports"), QStringLiteral("start-date")};
    // --skip is applied to what --only picked: three checks less destroy leave two.
    QTest::newRow("skip from only") << QStringList{QStringLiteral("--only"), QStringLiteral("exports,destroy,start-date"), QStringLiteral("--skip"), QStringLiteral("destroy")}
                                    << QStringList{QStringLiteral("exports"), QStringLiteral("start-date")};
}

void TestCheckCommand::onlyAndSkipPickChecks()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    const CheckRun run = runCheck(arguments + QStringList{QStringLiteral("--built-in")});
    QVERIFY2(run.exitCode == 0, run.transcript());
    // The order is read from the printed text because checksWith is compared with sorted names
    // elsewhere and cannot show it.
    QStringList printed;
    for (const QString &line : run.out.split(QLatin1Char('\n'))) {
        // A line such as "exports: passed" gives "exports", the part before the first colon. A
        // note like "passed in all 2 rounds" would match too, so a row with --repeat would need a
        // stricter test.
        if (line.contains(QStringLiteral(": passed")))
            printed << line.section(QLatin1Char(':'), 0, 0);
    }
    QCOMPARE(printed, expected);
    QCOMPARE(run.summary, summaryLine(int(expected.size()), 0, 0));
}

// Both modules pass: whether an invalid date is reported decides only the note. The first note is
// compared up to its line break, the second leaves the rest of the line open.
void TestCheckCommand::startDateNotesTheReturn_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("note");
    QTest::newRow("reports it") << QStringLiteral(ITEM_MODULE_PLUGIN_PATH)
                                << QStringLiteral("  note: PrepareStartT returned 1: the invalid date is reported (good practice)\n");
    QTest::newRow("returns 0") << QStringLiteral(FIXTURE_PLUGIN_PATH)
                               << QStringLiteral("  note: PrepareStartT returned 0: an invalid date goes unreported");
}

void TestCheckCommand::startDateNotesTheReturn()
{
    QFETCH(QString, library);
    QFETCH(QString, note);
    const CheckRun run = runCheck({QStringLiteral("--only"), QStringLiteral("start-date"), library});
    QVERIFY2(run.exitCode == 0, run.transcript());
    QCOMPARE(run.statusOf.value(QStringLiteral("start-date")), QStringLiteral("passed"));
    QVERIFY2(run.out.contains(note), run.transcript());
}

void TestCheckCommand::junitHasOneCasePerCheck()
{
    QTemporaryDir dir;
    const QString junit = dir.filePath(QStringLiteral("check.xml"));
    // This module breaks the texts check alone, so the file has to show one failure among three
    // cases, and the status is 1.
    const CheckRun run = runCheck({QStringLiteral("--only"), QStringLiteral("exports,texts,start-date"), QStringLiteral("--junit"), junit,
                                   QStringLiteral(FAULTY_NULL_TEXT)});
    QVERIFY2(run.exitCode == 1, run.transcript());

    QFile file(junit);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QMap<QString, QString> failureOf;
    QStringList cases;
    QString suiteTests, suiteFailures;
    QString currentCase;
    while (!xml.atEnd()) {
        xml.readNext();
        // End tags and text are passed over; what is needed stands in the attributes of the start
        // tags.
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("testsuite")) {
            suiteTests = xml.attributes().value(QStringLiteral("tests")).toString();
            suiteFailures = xml.attributes().value(QStringLiteral("failures")).toString();
        } else if (xml.name() == QLatin1String("testcase")) {
            // Remembered because a failure element is nested in its testcase and does not carry
            // the name itself: it belongs to the case started last.
            currentCase = xml.attributes().value(QStringLiteral("name")).toString();
            cases << currentCase;
        } else if (xml.name() == QLatin1String("failure")) {
            failureOf.insert(currentCase, xml.attributes().value(QStringLiteral("message")).toString());
        }
    }
    // The loop also ends when the reader meets malformed XML, so the error has to be asked for
    // afterwards; what was read up to then could look right.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The cases are compared in file order, which has to be the report's. The parentheses keep the
    // commas of the list from being taken as separate macro arguments.
    QCOMPARE(cases, (QStringList{QStringLiteral("exports"), QStringLiteral("texts"), QStringLiteral("start-date")}));
    QCOMPARE(suiteTests, QStringLiteral("3"));
    QCOMPARE(suiteFailures, QStringLiteral("1"));
    QCOMPARE(failureOf.keys(), QStringList{QStringLiteral("texts")});
    QVERIFY(failureOf.value(QStringLiteral("texts")).contains(QStringLiteral("GetMyQuestion returned a null pointer")));
}

void TestCheckCommand::jsonReport()
{
    const CheckRun run = runCheck({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--only"),
                                   QStringLiteral("exports,start-date"), QStringLiteral("--built-in")});
    QVERIFY2(run.exitCode == 0, run.transcript());
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    // Text before or after the JSON document on standard output would be a parse error, so this
    // also shows that nothing else is printed there.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(report.value(QStringLiteral("library")).toString().endsWith(QStringLiteral("/libitem_module.so")));
    QCOMPARE(report.value(QStringLiteral("host")).toString(), QStringLiteral("linux"));
    // The default of -1 stands for a key that is absent or not a number. Without it toInt would
    // give 0, and the comparisons with 0 below would pass on a report that lacks the counts.
    QCOMPARE(report.value(QStringLiteral("passed")).toInt(-1), 2);
    QCOMPARE(report.value(QStringLiteral("failed")).toInt(-1), 0);
    QCOMPARE(report.value(QStringLiteral("notApplicable")).toInt(-1), 0);
    QCOMPARE(report.value(QStringLiteral("exitCode")).toInt(-1), 0);
    const QJsonArray checks = report.value(QStringLiteral("checks")).toArray();
    QCOMPARE(checks.size(), 2);
    QCOMPARE(checks.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("exports"));
    const QJsonObject startDate = checks.at(1).toObject();
    QCOMPARE(startDate.value(QStringLiteral("name")).toString(), QStringLiteral("start-date"));
    QCOMPARE(startDate.value(QStringLiteral("status")).toString(), QStringLiteral("passed"));
    // On an empty list of notes at(0) gives an undefined value and so an empty string, which fails
    // the comparison instead of crashing.
    QVERIFY(startDate.value(QStringLiteral("notes")).toArray().at(0).toString().startsWith(QStringLiteral("PrepareStartT returned 1")));
    // Again -1 marks an absent value; the duration itself varies from run to run, so only its sign
    // is compared.
    QVERIFY(startDate.value(QStringLiteral("seconds")).toDouble(-1) >= 0);
}

void TestCheckCommand::hangNamesTheCall()
{
    // The timeout of 1 second keeps the wait for the hanging call short.
    const CheckRun run = runCheck({QStringLiteral("--only"), QStringLiteral("destroy,start-date"), QStringLiteral("--timeout"),
                                   QStringLiteral("1"), QStringLiteral(FAULTY_HANGS_IN_DESTROY)});
    // A hang is a failed check like any other, with status 1, and its reason has to name the call
    // that did not return.
    QVERIFY2(run.exitCode == 1, run.transcript());
    QCOMPARE(run.statusOf.value(QStringLiteral("destroy")), QStringLiteral("failed"));
    QVERIFY2(run.reasonOf.value(QStringLiteral("destroy")).contains(QStringLiteral("hung in DestroyMyDLGForm")), run.transcript());
    // The hang takes only its own check down.
    QCOMPARE(run.statusOf.value(QStringLiteral("start-date")), QStringLiteral("passed"));
}

void TestCheckCommand::windowlessModuleIsNotApplicable()
{
    // A module that returns at once without a window is not found at fault
    // by the checks that need one to answer or to wait out.
    const CheckRun run = runCheck({QStringLiteral("--only"), QStringLiteral("answers,item-limit,lesson-limit,texts"),
                                   QStringLiteral(FIXTURE_PLUGIN_PATH)});
    // Three of the four checks are not applicable and the run still ends with 0, since none
    // failed. The texts check passes because it can do without a window.
    QVERIFY2(run.exitCode == 0, run.transcript());
    QCOMPARE(run.checksWith(QStringLiteral("not applicable")),
             (QStringList{QStringLiteral("answers"), QStringLiteral("item-limit"), QStringLiteral("lesson-limit")}));
    QCOMPARE(run.statusOf.value(QStringLiteral("texts")), QStringLiteral("passed"));
    QCOMPARE(run.summary, summaryLine(1, 0, 3));
}

// --verbose: the hosts of checks running side by side are told apart by
// the check's name; the report is the same as without it.
void TestCheckCommand::verboseTracesEachCheck()
{
    // Two jobs for two checks let both hosts run at once, so their trace lines can mix. The module
    // shows no window, yet the answers check has to start a host and make the call to find that
    // out.
    const QStringList arguments{QStringLiteral("--only"), QStringLiteral("answers,texts"), QStringLiteral("--jobs"),
                                QStringLiteral("2"), QStringLiteral(FIXTURE_PLUGIN_PATH)};
    const CheckRun quiet = runCheck(arguments);
    const CheckRun traced = runCheck(arguments + QStringList{QStringLiteral("--verbose")});
    QCOMPARE(traced.exitCode, quiet.exitCode);
    QCOMPARE(traced.statusOf, quiet.statusOf);
    // The quiet run is the counterpart: without the option no trace may reach the error stream.
    QVERIFY2(!quiet.err.contains(QStringLiteral("from host: ")), quiet.transcript());
    for (const QString &check : {QStringLiteral("answers"), QStringLiteral("texts")}) {
        for (const QString &event : {QStringLiteral("host started: "), QStringLiteral("from host: HELLO "),
                                     QStringLiteral("to host: CALL call=PrepareAndShowModal"), QStringLiteral("host ended: ")}) {
            // For the first pair this looks for "] answers: host started: ". What stands before
            // the bracket is left open, but the check's name has to follow it directly on the
            // traced line.
            QVERIFY2(traced.err.contains(QStringLiteral("] %1: %2").arg(check, event)),
                     qPrintable(check + QStringLiteral(": ") + event + QStringLiteral("\n") + traced.transcript()));
        }
    }
}

// Creates a QCoreApplication, so the test process needs no display; the item windows belong to the
// processes it starts. The moc output is included below because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestCheckCommand)
#include "tst_checkcommand.moc"
