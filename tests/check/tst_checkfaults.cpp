// The whole check of `itembench check` against the bench's own module and
// against modules that break the contract in one way each: the good ones
// pass every check, each faulty one fails exactly the check it breaks.
// CTest runs each row as a test of its own, so that they run in parallel.
#include "CheckProcess.h"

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
    void repeatedRounds();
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
    const CheckRun run = runCheck(arguments + kLeftOut);
    QVERIFY2(run.exitCode == 0, run.transcript());
    QCOMPARE(run.checksWith(QStringLiteral("passed")), sortedNames(expectedCheckNames()));
    QCOMPARE(run.summary, summaryLine(int(expectedCheckNames().size()), 0, 0));
    // The figure the memory check measured is given, not only its verdict.
    if (kLeftOut.isEmpty())
        QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("note: resident memory (grew|shrank) by \\d+ KiB over 200 cycles"))),
             run.transcript());
}

void TestCheckFaults::faultyModuleFailsOnlyItsCheck_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("failingCheck");
    QTest::addColumn<QString>("reason"); // a part of the reason given
    QTest::addColumn<QStringList>("notes"); // parts of lines among the notes

    QTest::newRow("null-text") << QStringLiteral(FAULTY_NULL_TEXT) << QStringLiteral("texts")
                               << QStringLiteral("GetMyQuestion returned a null pointer") << QStringList();
    QTest::newRow("unterminated-text") << QStringLiteral(FAULTY_UNTERMINATED_TEXT) << QStringLiteral("texts")
                                       << QStringLiteral("GetMyEntAnswer returned no terminator within 65536 units")
                                       << QStringList();
    QTest::newRow("ignores-item-limit") << QStringLiteral(FAULTY_IGNORES_ITEM_LIMIT) << QStringLiteral("item-limit")
                                        << QStringLiteral("did not end by itself") << QStringList();
    QTest::newRow("leave-returns-done") << QStringLiteral(FAULTY_LEAVE_RETURNS_DONE) << QStringLiteral("answers")
                                        << QStringLiteral("leave with lesson type 0: the window ended with 1, not 5")
                                        << QStringList();
    QTest::newRow("keeps-state") << QStringLiteral(FAULTY_KEEPS_STATE) << QStringLiteral("reload")
                                 << QStringLiteral("state survives a release: on load 2 GetMyReturnIntValue2 gave 1, on load 1 0")
                                 << QStringList();
    QTest::newRow("leaves-window") << QStringLiteral(FAULTY_LEAVES_WINDOW) << QStringLiteral("destroy")
                                   << QStringLiteral("1 top-level window(s) left after DestroyMyDLGForm")
                                   << QStringList();
    // The place of a crash is named, and its backtrace follows in the notes.
    QTest::newRow("getter-crash")
        << QStringLiteral(FAULTY_GETTER_CRASH) << QStringLiteral("texts")
        << QStringLiteral("after ok: crashed in GetMyCorrectAnswer (signal 11, SIGSEGV, fault address 0x0, "
                          "in GetMyCorrectAnswer (libfaulty_getter_crash.so+0x")
        << QStringList{QStringLiteral("note: backtrace of the crash in GetMyCorrectAnswer:"),
                       QStringLiteral("note: #0 GetMyCorrectAnswer (libfaulty_getter_crash.so+0x")};
}

void TestCheckFaults::faultyModuleFailsOnlyItsCheck()
{
    QFETCH(QString, library);
    QFETCH(QString, failingCheck);
    QFETCH(QString, reason);
    QFETCH(QStringList, notes);

    const CheckRun run = runCheck(QStringList{library} + kLeftOut);
    QVERIFY2(run.exitCode == 1, run.transcript());
    QCOMPARE(run.checksWith(QStringLiteral("failed")), QStringList{failingCheck});
    QCOMPARE(run.statusOf.size(), expectedCheckNames().size());
    QCOMPARE(run.checksWith(QStringLiteral("not applicable")), QStringList());
    QVERIFY2(run.reasonOf.value(failingCheck).contains(reason), run.transcript());
    for (const QString &note : notes)
        QVERIFY2(run.out.contains(note), run.transcript());
    QCOMPARE(run.summary, summaryLine(int(expectedCheckNames().size()) - 1, 1, 0));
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
                 .startsWith(QStringLiteral("failed in 2 of 2 rounds; first: after ok: crashed in GetMyCorrectAnswer")),
             crashing.transcript());
    QCOMPARE(crashing.summary, summaryLine(1, 1, 0));
}

QTEST_GUILESS_MAIN(TestCheckFaults)
#include "tst_checkfaults.moc"
