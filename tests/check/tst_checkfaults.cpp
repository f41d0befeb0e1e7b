// The whole check of `itembench check` against the bench's own module and
// against modules that break the contract in one way each: the good ones
// pass every check, each faulty one fails exactly the check it breaks.
// CTest runs each row as a test of its own, so that they run in parallel.
#include "CheckProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Under AddressSanitizer a process's resident memory grows with the
// sanitizer's own bookkeeping of freed memory, so the memory check's figure
// says nothing about the module there; such a build leaves that check out.
#ifdef ITEMBENCH_SANITIZED
const QStringList kLeftOut{QStringLiteral("--skip"), QStringLiteral("memory")};
#else
const QStringList kLeftOut;
#endif

// The inputs check's random records are many by default; a few show the
// same here, where every check of every fixture runs.
const QStringList kFewerInputs{QStringLiteral("--inputs"), QStringLiteral("50")};

QStringList expectedCheckNames()
{
    QStringList names = allCheckNames();
    if (!kLeftOut.isEmpty())
        names.removeAll(kLeftOut.last());
    return names;
}

} // namespace

class TestCheckFaults : public QObject {
    Q_OBJECT

private slots:
    void goodModulePassesEveryCheck_data();
    void goodModulePassesEveryCheck();
    void faultyModuleFailsOnlyItsCheck_data();
    void faultyModuleFailsOnlyItsCheck();
    void noEndingFailsEveryItemCheck_data();
    void noEndingFailsEveryItemCheck();
    void misbehavingModuleFailsItsCheck_data();
    void misbehavingModuleFailsItsCheck();
    void textsInTheModulesOwnHeap_data();
    void textsInTheModulesOwnHeap();
    void windowThatCannotBeAnswered_data();
    void windowThatCannotBeAnswered();
    void repeatedRounds();
    void crashInTheReport();
    void crashShownOnce();
};

void TestCheckFaults::goodModulePassesEveryCheck_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("built-in") << QStringList{QStringLiteral("--built-in")};
    QTest::newRow("plug-in") << QStringList{QStringLiteral(ITEM_MODULE_PLUGIN_PATH)};
}

void TestCheckFaults::goodModulePassesEveryCheck()
{
    QFETCH(QStringList, arguments);
    const CheckRun run = runCheck(arguments + kLeftOut + kFewerInputs);
    QVERIFY2(run.exitCode == 0, run.transcript());
    QCOMPARE(run.checksWith(QStringLiteral("passed")), sortedNames(expectedCheckNames()));
    QCOMPARE(run.summary, summaryLine(int(expectedCheckNames().size()), 0, 0));
    // The figure the memory check measured is given, not only its verdict.
    if (kLeftOut.isEmpty())
        QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("note: resident memory (grew|shrank) by \\d+ KiB over 200 cycles"))),
             run.transcript());
    // So is the seed the inputs check drew its random records from.
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("note: seed (\\d+) \\(--seed \\1 draws the same records\\)"))),
             run.transcript());
}

void TestCheckFaults::faultyModuleFailsOnlyItsCheck_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("failingCheck");
    QTest::addColumn<QString>("reason"); // a part of the reason given
    // A module that fails with the design values gives the inputs check
    // nothing of its own to say.
    QTest::addColumn<QStringList>("notApplicable");
    QTest::addColumn<QStringList>("notes"); // parts of lines among the notes
    const QStringList none;
    const QStringList inputs{QStringLiteral("inputs")};

    QTest::newRow("null-text") << QStringLiteral(FAULTY_NULL_TEXT) << QStringLiteral("texts")
                               << QStringLiteral("all 4 endings: GetMyQuestion returned a null pointer (GCC compiles `return local_array;` "
                                                  "to return null")
                               << inputs << none;
    QTest::newRow("unterminated-text") << QStringLiteral(FAULTY_UNTERMINATED_TEXT) << QStringLiteral("texts")
                                       << QStringLiteral("GetMyEntAnswer returned no terminator within 65536 units")
                                       << inputs << none;
    QTest::newRow("ignores-item-limit") << QStringLiteral(FAULTY_IGNORES_ITEM_LIMIT) << QStringLiteral("item-limit")
                                        << QStringLiteral("did not end by itself") << none << none;
    QTest::newRow("leave-returns-done") << QStringLiteral(FAULTY_LEAVE_RETURNS_DONE) << QStringLiteral("answers")
                                        << QStringLiteral("leave with lesson type 0: the window ended with 1, not 5")
                                        << none << none;
    QTest::newRow("keeps-state") << QStringLiteral(FAULTY_KEEPS_STATE) << QStringLiteral("reload")
                                 << QStringLiteral("state survives a release: on load 2 GetMyReturnIntValue2 gave 1, on load 1 0")
                                 << none << none;
    QTest::newRow("leaves-window") << QStringLiteral(FAULTY_LEAVES_WINDOW) << QStringLiteral("destroy")
                                   << QStringLiteral("1 top-level window(s) left after DestroyMyDLGForm")
                                   << none << none;
    // A start refused although it is valid (now) is a finding; the same
    // return for month 13 alone would be good practice.
    QTest::newRow("refuses-start") << QStringLiteral(FAULTY_REFUSES_START) << QStringLiteral("start-date")
                                   << QStringLiteral("PrepareStartT returned 1 for a valid lesson start (")
                                   << none << none;
    // The place of a crash is named, and its backtrace follows in the notes.
    QTest::newRow("getter-crash")
        << QStringLiteral(FAULTY_GETTER_CRASH) << QStringLiteral("texts")
        << QStringLiteral("all 4 endings: crashed in GetMyCorrectAnswer (signal 11, SIGSEGV, fault address 0x0, "
                          "in GetMyCorrectAnswer (libfaulty_getter_crash.so+0x")
        << inputs
        << QStringList{QStringLiteral("note: backtrace of the crash in GetMyCorrectAnswer:"),
                       QStringLiteral("note: #0 GetMyCorrectAnswer (libfaulty_getter_crash.so+0x")};
}

void TestCheckFaults::faultyModuleFailsOnlyItsCheck()
{
    QFETCH(QString, library);
    QFETCH(QString, failingCheck);
    QFETCH(QString, reason);
    QFETCH(QStringList, notApplicable);
    QFETCH(QStringList, notes);

    const CheckRun run = runCheck(QStringList{library} + kLeftOut + kFewerInputs);
    QVERIFY2(run.exitCode == 1, run.transcript());
    // Which other check failed, and why, is what a failure here is read for.
    QVERIFY2(run.checksWith(QStringLiteral("failed")) == QStringList{failingCheck}, run.transcript());
    QCOMPARE(run.statusOf.size(), expectedCheckNames().size());
    QCOMPARE(run.checksWith(QStringLiteral("not applicable")), notApplicable);
    QVERIFY2(run.reasonOf.value(failingCheck).contains(reason), run.transcript());
    for (const QString &note : notes)
        QVERIFY2(run.out.contains(note), run.transcript());
    QCOMPARE(run.summary, summaryLine(int(expectedCheckNames().size() - notApplicable.size()) - 1, 1,
                                      int(notApplicable.size())));
}

void TestCheckFaults::noEndingFailsEveryItemCheck_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("returns-zero") << QStringLiteral(FAULTY_RETURNS_ZERO);
    QTest::newRow("windowless-zero") << QStringLiteral(FAULTY_WINDOWLESS_ZERO);
}

// A result other than 1, 2 or 5 is no ending: every check that shows an
// item fails on it, with or without a window, and none passes it by.
void TestCheckFaults::noEndingFailsEveryItemCheck()
{
    QFETCH(QString, library);
    const CheckRun run = runCheck(QStringList{library} + kLeftOut);
    QVERIFY2(run.exitCode == 1, run.transcript());
    QStringList showing = expectedCheckNames();
    showing.removeAll(QStringLiteral("exports"));
    showing.removeAll(QStringLiteral("start-date"));
    showing.removeAll(QStringLiteral("processes"));
    // Failing on the design values already, it gives the inputs check
    // nothing of its own to find.
    showing.removeAll(QStringLiteral("inputs"));
    QCOMPARE(run.checksWith(QStringLiteral("not applicable")), QStringList{QStringLiteral("inputs")});
    QCOMPARE(run.checksWith(QStringLiteral("failed")), sortedNames(showing));
    for (const QString &check : showing)
        QVERIFY2(run.reasonOf.value(check).contains(QStringLiteral("PrepareAndShowModal returned 0, not 1, 2 or 5")),
                 qPrintable(check + QStringLiteral(": ") + run.transcript()));
    QCOMPARE(sortedNames(run.checksWith(QStringLiteral("passed"))),
             sortedNames({QStringLiteral("exports"), QStringLiteral("start-date"), QStringLiteral("processes")}));
}

void TestCheckFaults::misbehavingModuleFailsItsCheck_data()
{
    QTest::addColumn<QByteArray>("misbehave");
    QTest::addColumn<QString>("failingCheck");
    QTest::addColumn<QString>("reason"); // a part of the reason given

    // Started in a session of its own, out of reach of the host's group.
    QTest::newRow("leaves-process") << QByteArray("daemon@PrepareAndShowModal") << QStringLiteral("processes")
                                    << QStringLiteral("running after its host ended, now ended: ");
    QTest::newRow("stack-text") << QByteArray("stacktext@GetMyQuestion") << QStringLiteral("texts")
                                << QStringLiteral("GetMyQuestion returned a pointer into the calling thread's stack");
    QTest::newRow("freed-text") << QByteArray("freedtext@GetMyCorrectAnswer") << QStringLiteral("texts")
                                << QStringLiteral("GetMyCorrectAnswer returned a text that did not outlive the call: ");
}

void TestCheckFaults::misbehavingModuleFailsItsCheck()
{
    QFETCH(QByteArray, misbehave);
    QFETCH(QString, failingCheck);
    QFETCH(QString, reason);
    qputenv("ITEMBENCH_FIXTURE_MISBEHAVE", misbehave);
    const CheckRun run = runCheck(QStringList{QStringLiteral(FIXTURE_MISBEHAVING_PATH)} + kLeftOut);
    qunsetenv("ITEMBENCH_FIXTURE_MISBEHAVE");
    QVERIFY2(run.exitCode == 1, run.transcript());
    QCOMPARE(run.checksWith(QStringLiteral("failed")), QStringList{failingCheck});
    QVERIFY2(run.reasonOf.value(failingCheck).contains(reason), run.transcript());
    if (failingCheck == QLatin1String("processes")) {
        // Each process is named, with the check that left it.
        QVERIFY2(run.reasonOf.value(failingCheck).contains(QRegularExpression(QStringLiteral("after the reload check: sleep 301 \\(pid \\d+\\)"))),
                 run.transcript());
        // The total counts what every check left, not only the last one.
        const QString reasonText = run.reasonOf.value(failingCheck);
        static const QRegularExpression total(QStringLiteral("^the module left (\\d+) process(?:es)? running"));
        static const QRegularExpression perCheck(QStringLiteral("(\\d+) process(?:es)? after the [a-z-]+ check: "));
        int sum = 0;
        int checks = 0;
        for (auto it = perCheck.globalMatch(reasonText); it.hasNext(); ++checks)
            sum += it.next().captured(1).toInt();
        QVERIFY2(checks > 1, run.transcript());
        QCOMPARE(total.match(reasonText).captured(1).toInt(), sum);
    }
}

void TestCheckFaults::textsInTheModulesOwnHeap_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("freed") << QStringLiteral(FIXTURE_OWN_HEAP_PATH) << QStringLiteral("failed")
                           << QStringLiteral("all 4 endings: GetMyEntAnswer returned a text that did not outlive the call: "
                                             "\"entered\" at once, \"correct\" when read again");
    QTest::newRow("kept") << QStringLiteral(FIXTURE_OWN_HEAP_KEPT_PATH) << QStringLiteral("passed")
                          << QStringLiteral("terminated, well-formed, stable");
}

// Freed into a heap of the module's own, a text reads right until the
// module's next getter takes the block: the texts check finds it all the same.
void TestCheckFaults::textsInTheModulesOwnHeap()
{
    QFETCH(QString, library);
    QFETCH(QString, status);
    QFETCH(QString, reason);
    const CheckRun run = runCheck({library, QStringLiteral("--only"), QStringLiteral("texts")});
    QVERIFY2(run.exitCode == (status == QLatin1String("passed") ? 0 : 1), run.transcript());
    QCOMPARE(run.checksWith(status), QStringList{QStringLiteral("texts")});
    QVERIFY2(run.reasonOf.value(QStringLiteral("texts")).contains(reason), run.transcript());
}

void TestCheckFaults::windowThatCannotBeAnswered_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("reason");
    // Buttons that are there and do nothing are the module's fault.
    QTest::newRow("dead-buttons") << QStringLiteral(FIXTURE_DEAD_BUTTONS_PATH) << QStringLiteral("failed")
                                  << QStringLiteral("ok with lesson type 0: the window stayed open after BBOk was pressed");
    // A window with none of them, deaf to Enter and Escape, is no evidence.
    QTest::newRow("no-buttons") << QStringLiteral(FIXTURE_NO_BUTTONS_PATH) << QStringLiteral("not applicable")
                                << QStringLiteral("the item window cannot be driven: the window stayed open when answered");
}

void TestCheckFaults::windowThatCannotBeAnswered()
{
    QFETCH(QString, library);
    QFETCH(QString, status);
    QFETCH(QString, reason);
    const CheckRun run = runCheck({library, QStringLiteral("--only"), QStringLiteral("answers"),
                                   QStringLiteral("--timeout"), QStringLiteral("1")});
    QVERIFY2(run.exitCode == (status == QLatin1String("failed") ? 1 : 0), run.transcript());
    QCOMPARE(run.statusOf.value(QStringLiteral("answers")), status);
    QVERIFY2(run.reasonOf.value(QStringLiteral("answers")).contains(reason), run.transcript());
}

void TestCheckFaults::repeatedRounds()
{
    const QStringList twice{QStringLiteral("--only"), QStringLiteral("exports,texts"), QStringLiteral("--repeat"),
                            QStringLiteral("2")};
    const CheckRun good = runCheck(QStringList{QStringLiteral(ITEM_MODULE_PLUGIN_PATH)} + twice);
    QVERIFY2(good.exitCode == 0, good.transcript());
    QCOMPARE(good.checksWith(QStringLiteral("passed")), (QStringList{"exports", "texts"}));
    QVERIFY2(good.out.contains(QStringLiteral("  note: passed in all 2 rounds\n")), good.transcript());

    const CheckRun crashing = runCheck(QStringList{QStringLiteral(FAULTY_GETTER_CRASH)} + twice);
    QVERIFY2(crashing.exitCode == 1, crashing.transcript());
    QCOMPARE(crashing.checksWith(QStringLiteral("failed")), QStringList{"texts"});
    QVERIFY2(crashing.reasonOf.value(QStringLiteral("texts"))
                 .startsWith(QStringLiteral("failed in 2 of 2 rounds; first: all 4 endings: crashed in GetMyCorrectAnswer")),
             crashing.transcript());
    QCOMPARE(crashing.summary, summaryLine(1, 1, 0));
}

// Whoever reads the HTML report learns where the module crashed too: the
// place in the reason, the backtrace one frame a line.
void TestCheckFaults::crashInTheReport()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("report"));
    const CheckRun run = runCheck({QStringLiteral(FAULTY_GETTER_CRASH), QStringLiteral("--only"), QStringLiteral("texts"),
                                   QStringLiteral("--report"), folder});
    QVERIFY2(run.exitCode == 1, run.transcript());
    QFile page(folder + QStringLiteral("/index.html"));
    QVERIFY2(page.open(QIODevice::ReadOnly), run.transcript());
    const QString html = QString::fromUtf8(page.readAll());
    QVERIFY2(html.contains(QStringLiteral("crashed in GetMyCorrectAnswer (signal 11, SIGSEGV, fault address 0x0, "
                                          "in GetMyCorrectAnswer (libfaulty_getter_crash.so+0x")),
             qPrintable(html));
    static const QRegularExpression backtrace(
        QStringLiteral("<li>backtrace of the crash in GetMyCorrectAnswer:<pre class=\"backtrace\">"
                       "#0 GetMyCorrectAnswer \\(libfaulty_getter_crash\\.so\\+0x[0-9a-f]+\\)[^\n<]*(\n#\\d+ [^\n<]*)*"
                       "\n\u2026 \\d+ frames of the item host</pre></li>"));
    QVERIFY2(html.contains(backtrace), qPrintable(html));
}

// A module that crashes in every window crashes under most checks: the
// backtrace is read once, where the module's own frames are on top and the
// item host's below them are one line; the other checks refer to it, and
// six answers that crashed alike are one finding.
void TestCheckFaults::crashShownOnce()
{
    const CheckRun run = runCheck(QStringList{QStringLiteral(FAULTY_SHOW_CRASH)} + kLeftOut + kFewerInputs);
    QVERIFY2(run.exitCode == 1, run.transcript());
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    const QString heading = QStringLiteral("  note: backtrace of the crash in PrepareAndShowModal:");
    QCOMPARE(lines.count(heading), 1);
    const qsizetype at = lines.indexOf(heading);
    static const QRegularExpression top(QStringLiteral(
        "^  note: #0 squareOf \\(libfaulty_show_crash\\.so\\+0x[0-9a-f]+\\)"));
    QVERIFY2(lines.value(at + 1).contains(top), run.transcript());
    QVERIFY2(lines.value(at + 2).startsWith(QStringLiteral("  note: #1 PrepareAndShowModal (libfaulty_show_crash.so+0x")),
             run.transcript());
    static const QRegularExpression folded(QStringLiteral("^  note: \u2026 (\\d+) frames of the item host$"));
    const QRegularExpressionMatch fold = folded.match(lines.value(at + 3));
    QVERIFY2(fold.hasMatch() && fold.captured(1).toInt() >= 3, run.transcript());
    // Under the first check that met it; every later one refers to it.
    qsizetype checkLine = at;
    while (checkLine > 0 && lines.at(checkLine).startsWith(QLatin1Char(' ')))
        --checkLine;
    const QString firstCheck = lines.at(checkLine).section(QLatin1Char(':'), 0, 0);
    QVERIFY2(run.out.count(heading + QStringLiteral(" as shown under ") + firstCheck) >= 3, run.transcript());
    QVERIFY2(run.reasonOf.value(QStringLiteral("answers"))
                 .startsWith(QStringLiteral("all 6 answers: crashed in PrepareAndShowModal (signal 11, SIGSEGV, fault address 0x0, "
                                            "in squareOf (libfaulty_show_crash.so+0x")),
             run.transcript());
    QVERIFY2(!run.reasonOf.value(QStringLiteral("answers")).contains(QStringLiteral("; ")), run.transcript());
}

QTEST_GUILESS_MAIN(TestCheckFaults)
#include "tst_checkfaults.moc"
