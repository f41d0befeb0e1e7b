// The limit `itembench run` puts on each module call when no --timeout is
// given: derived from the inputs so that a CI job always ends, and long
// enough that a window which keeps its limits is never cut short.
#include "RunOptions.h"

#include <QDateTime>
#include <QTest>

Q_DECLARE_METATYPE(RunLimit::Source)

class TestRunLimit : public QObject {
    Q_OBJECT

private slots:
    void derived_data();
    void derived();
    void lessonStartCounts();
};

void TestRunLimit::derived_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<RunLimit::Source>("source");
    QTest::addColumn<qint64>("limitMs");
    QTest::addColumn<qint64>("basisMs");
    using Source = RunLimit::Source;
    // The design values: SecondsTO 5, iCurSecForTO 6.
    QTest::newRow("design values: the lesson limit") << QStringList{} << Source::LessonLimit << 36000LL << 6000LL;
    QTest::newRow("item limit") << QStringList{"--seconds", "2", "--lesson-seconds", "0"} << Source::ItemLimit
                                << 32000LL << 2000LL;
    QTest::newRow("the longer of both") << QStringList{"--seconds", "90", "--lesson-seconds", "60"}
                                        << Source::ItemLimit << 120000LL << 90000LL;
    QTest::newRow("answer after the limits") << QStringList{"--seconds", "1", "--lesson-seconds", "0", "--answer-after", "4000"}
                                             << Source::AnswerAfter << 34000LL << 4000LL;
    QTest::newRow("no limit at all: the default")
        << QStringList{"--seconds", "0", "--lesson-seconds", "-1"} << Source::Default << 60000LL << 0LL;
    // Steps that wait may together take longer than the inputs' limits.
    QTest::newRow("the steps' waits")
        << QStringList{"--step", "wait for \"x\" within 50s", "--step", "click \"x\"", "--step",
                       "wait for \"y\" enabled within 20s"}
        << Source::StepWaits << 100000LL << 70000LL;
    QTest::newRow("waits within the lesson limit")
        << QStringList{"--step", "wait for \"x\" within 500ms"} << Source::LessonLimit << 36000LL << 6000LL;
    QTest::newRow("--timeout") << QStringList{"--timeout", "1.5"} << Source::Given << 1500LL << 0LL;
    QTest::newRow("--timeout none") << QStringList{"--timeout", "none"} << Source::None << 0LL << 0LL;
    QTest::newRow("a margin of its own") << QStringList{"--seconds", "3", "--lesson-seconds", "0", "--limit-margin-ms", "250"}
                                         << Source::ItemLimit << 3250LL << 3000LL;
}

void TestRunLimit::derived()
{
    QFETCH(QStringList, options);
    QFETCH(RunLimit::Source, source);
    QFETCH(qint64, limitMs);
    QFETCH(qint64, basisMs);
    const ParsedRunCommand parsed = parseRunCommand(QStringList{"/lib/libitem.so"} + options);
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    QCOMPARE(parsed.options->limit.source, source);
    QCOMPARE(parsed.options->limit.ms, limitMs);
    QCOMPARE(parsed.options->limit.basisMs, basisMs);
}

void TestRunLimit::lessonStartCounts()
{
    // A lesson that starts in an hour has all of its limit still to come;
    // one that started an hour ago has none of it left.
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList lesson{"/lib/libitem.so", "--seconds", "0", "--lesson-seconds", "60", "--lesson-start"};
    const ParsedRunCommand later = parseRunCommand(lesson + QStringList{now.addSecs(3600).toString(format)});
    QVERIFY(later.options);
    QCOMPARE(later.options->limit.source, RunLimit::Source::LessonLimit);
    QVERIFY2(qAbs(later.options->limit.basisMs - 3660000) < 5000, qPrintable(QString::number(later.options->limit.basisMs)));

    const ParsedRunCommand past = parseRunCommand(lesson + QStringList{now.addSecs(-3600).toString(format)});
    QVERIFY(past.options);
    QCOMPARE(past.options->limit.source, RunLimit::Source::Default);
}

QTEST_GUILESS_MAIN(TestRunLimit)
#include "tst_runlimit.moc"
