// A crash as the checks show it: the item host's frames below the module's
// folded into one line, and one backtrace shown once however many checks
// met it.
#include "CrashNotes.h"
#include "CrashReportText.h"

#include <QTest>

namespace {

StackFrame frame(const QString &module, const QString &function)
{
    StackFrame f;
    f.module = module;
    f.moduleOffset = 0x10;
    f.function = function;
    return f;
}

CheckOutcome outcome(const QString &name, const QStringList &notes)
{
    CheckOutcome o;
    o.name = name;
    o.result = CheckResult::failed(QStringLiteral("crashed"));
    o.result.notes = notes;
    return o;
}

} // namespace

class TestCrashNotes : public QObject {
    Q_OBJECT

private slots:
    void hostFramesFolded_data();
    void hostFramesFolded();
    void backtraceShownOnce();
};

void TestCrashNotes::hostFramesFolded_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("modules"); // of each frame, from the top
    QTest::addColumn<int>("shown");           // frame lines before the folded one
    QTest::addColumn<QString>("folded");      // empty: nothing folded

    const QString host = QStringLiteral("/usr/bin/itembench");
    const QString qt = QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6");
    const QString libc = QStringLiteral("/usr/lib/x86_64-linux-gnu/libc.so.6");
    const QString module = QStringLiteral("/work/libcrash.so");
    QTest::newRow("module on top") << module << QStringList{module, module, host, qt, qt, libc} << 2
                                   << QStringLiteral("\u2026 4 frames of the item host");
    // Where the module called into the C library, that frame is the crash's place.
    QTest::newRow("crash in a call of the module")
        << module << QStringList{libc, module, host} << 2 << QStringLiteral("\u2026 1 frame of the item host");
    // Its own toolkit's frames between the module's stay: the module called them.
    QTest::newRow("toolkit between") << module << QStringList{module, qt, module, host, libc} << 3
                                     << QStringLiteral("\u2026 2 frames of the item host");
    QTest::newRow("nothing below") << module << QStringList{module, module} << 2 << QString();
    // Without a frame of the module there is nothing to tell apart.
    QTest::newRow("no frame of the module") << module << QStringList{host, qt, libc} << 3 << QString();
    // Wine names a DLL by its Windows path, in its own case.
    QTest::newRow("windows") << QStringLiteral("/work/crash64.dll")
                             << QStringList{QStringLiteral("Z:\\work\\CRASH64.DLL"), QStringLiteral("C:\\windows\\system32\\user32.dll"),
                                            QStringLiteral("Z:\\opt\\item_host_64.exe")}
                             << 1 << QStringLiteral("\u2026 2 frames of the item host");
}

void TestCrashNotes::hostFramesFolded()
{
    QFETCH(QString, library);
    QFETCH(QStringList, modules);
    QFETCH(int, shown);
    QFETCH(QString, folded);
    HostCrash crash;
    for (qsizetype i = 0; i < modules.size(); ++i)
        crash.frames << frame(modules[i], QStringLiteral("f%1").arg(i));
    const QStringList lines = crashBacktraceLines(crash, library);
    QCOMPARE(lines.size(), shown + (folded.isEmpty() ? 0 : 1));
    for (int i = 0; i < shown; ++i)
        QVERIFY2(lines[i].startsWith(QStringLiteral("#%1 f%1 (").arg(i)), qPrintable(lines[i]));
    if (!folded.isEmpty())
        QCOMPARE(lines.last(), folded);
}

void TestCrashNotes::backtraceShownOnce()
{
    const QStringList crash = backtraceNote(QStringLiteral(" in PrepareAndShowModal"),
                                            {QStringLiteral("#0 squareOf (libcrash.so+0x1149) crash.c:54"),
                                             QStringLiteral("\u2026 19 frames of the item host")});
    const QStringList other = backtraceNote(QStringLiteral(" in GetMyQuestion"),
                                            {QStringLiteral("#0 GetMyQuestion (libcrash.so+0x1200) crash.c:80")});
    QList<CheckOutcome> outcomes{
        outcome(QStringLiteral("reload"), crash + QStringList{QStringLiteral("1 more crash with a backtrace already shown")}),
        outcome(QStringLiteral("answers"), QStringList{QStringLiteral("not applicable: x")} + crash + other),
        outcome(QStringLiteral("texts"), other),
    };
    showEachBacktraceOnce(outcomes);
    QCOMPARE(outcomes[0].result.notes, crash + QStringList{QStringLiteral("1 more crash with a backtrace already shown")});
    QCOMPARE(outcomes[1].result.notes,
             (QStringList{QStringLiteral("not applicable: x"),
                          QStringLiteral("backtrace of the crash in PrepareAndShowModal: as shown under reload")}
              + other));
    QCOMPARE(outcomes[2].result.notes,
             QStringList{QStringLiteral("backtrace of the crash in GetMyQuestion: as shown under answers")});
}

QTEST_GUILESS_MAIN(TestCrashNotes)
#include "tst_crashnotes.moc"
