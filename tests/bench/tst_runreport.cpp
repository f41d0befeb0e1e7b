// The run report: its sixteen lines, and that each getter is called just
// after the line that names it.
#include "ItemRun.h"

#include <QTest>

namespace {

// A module whose getters answer from these values and note when they ran.
struct FakeModule {
    // Points at the running test's own local list, so each test must set it before writeRunReport;
    // note() dereferences it unchecked.
    static inline QStringList *lines = nullptr;
    static inline QStringList calls;
    static inline const ItemChar16 *question = nullptr;
    static inline const ItemChar16 *script = nullptr;
    static inline const ItemChar16 *entered = nullptr;
    static inline const ItemChar16 *correct = nullptr;
    static inline std::int32_t value1 = 0;
    static inline std::int32_t value2 = 0;
    static inline std::int32_t result = 0;

    // Stores the getter's name with the number of lines written so far. "GetMyQuestion after 2"
    // means the outcome line and the label were already out and the answer was not.
    static void note(const char *name) { calls << QStringLiteral("%1 after %2").arg(name).arg(lines->size()); }
    static const ItemChar16 *getQuestion() { note("GetMyQuestion"); return question; }
    static const ItemChar16 *getScript() { note("GetMyScriptForReturn"); return script; }
    static const ItemChar16 *getEntered() { note("GetMyEntAnswer"); return entered; }
    static const ItemChar16 *getCorrect() { note("GetMyCorrectAnswer"); return correct; }
    static std::int32_t getValue1() { note("GetMyReturnIntValue1"); return value1; }
    static std::int32_t getValue2() { note("GetMyReturnIntValue2"); return value2; }
    static std::int32_t getResult() { note("GetMyResult"); return result; }

    // Static functions carry no object, so the values they return have to sit in static members
    // and persist from one test to the next.
    static ItemEntryPoints entryPoints()
    {
        ItemEntryPoints module;
        module.dllGetMyQuestion = &getQuestion;
        module.dllGetMyScriptForReturn = &getScript;
        module.dllGetMyEntAnswer = &getEntered;
        module.dllGetMyCorrectAnswer = &getCorrect;
        module.dllGetMyReturnIntValue1 = &getValue1;
        module.dllGetMyReturnIntValue2 = &getValue2;
        module.dllGetMyResult = &getResult;
        return module;
    }
};

} // namespace

class TestRunReport : public QObject {
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
    void linesAndGetterOrder();
    void nullTextsReadAsEmpty();
};

// 1, 2 and 5 have a line of their own; 0, 3 and -1 stand for the results that must give an empty
// one.
void TestRunReport::outcome_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("line");
    QTest::newRow("1") << 1 << QStringLiteral("OK - \"Готово\"");
    QTest::newRow("2") << 2 << QStringLiteral("Cancel - \"Не знаю\"");
    QTest::newRow("5") << 5 << QStringLiteral("Ignore - \"Выйти из теста\"");
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("3") << 3 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void TestRunReport::outcome()
{
    QFETCH(int, result);
    QFETCH(QString, line);
    QCOMPARE(outcomeLine(result), line);
    // The lengths are counted apart from the texts, so Cyrillic misread alike on both sides of the
    // comparison above would still be noticed: 5 for the prefix, 2 quotes and 6 letters make 13.
    if (result == 1)
        QCOMPARE(line.size(), 13);
    if (result == 2)
        QCOMPARE(line.size(), 18);
    if (result == 5)
        QCOMPARE(line.size(), 25);
}

void TestRunReport::linesAndGetterOrder()
{
    QStringList lines;
    FakeModule::lines = &lines;
    // The list is static, so entries from an earlier test would otherwise be counted here.
    FakeModule::calls.clear();
    FakeModule::question = u"Сколько будет 2+2?";
    FakeModule::script = u"return.so";
    FakeModule::entered = u"4";
    FakeModule::correct = u"четыре";
    // The lowest 32-bit value, written as a subtraction because 2147483648 does not fit an int.
    FakeModule::value1 = -2147483647 - 1;
    FakeModule::value2 = 12345;
    FakeModule::result = -7;

    writeRunReport(1, FakeModule::entryPoints(), [&](const QString &line) { lines << line; });

    // One outcome line, seven pairs of label and value, and a closing rule make sixteen.
    const QStringList expected = {"OK - \"Готово\"", "GetMyQuestion:",        "Сколько будет 2+2?",
                                  "GetMyScriptForReturn:", "return.so",         "GetMyReturnIntValue1:",
                                  "-2147483648",           "GetMyReturnIntValue2:", "12345",
                                  "GetMyEntAnswer:",       "4",                 "GetMyCorrectAnswer:",
                                  "четыре",                "GetMyResult:",      "-7",
                                  "-------------------------"};
    QCOMPARE(lines, expected);
    QCOMPARE(lines.constLast().size(), 25);

    // The n-th getter runs after 2n lines: the outcome, n-1 full pairs and its own label.
    // GetMyResult is the seventh, hence 14.
    const QStringList calls = {"GetMyQuestion after 2",       "GetMyScriptForReturn after 4",
                               "GetMyReturnIntValue1 after 6", "GetMyReturnIntValue2 after 8",
                               "GetMyEntAnswer after 10",      "GetMyCorrectAnswer after 12",
                               "GetMyResult after 14"};
    QCOMPARE(FakeModule::calls, calls);
}

// Result 4 has no outcome text, yet its empty line is still written, so the later lines keep their
// positions.
void TestRunReport::nullTextsReadAsEmpty()
{
    QStringList lines;
    FakeModule::lines = &lines;
    FakeModule::question = FakeModule::script = FakeModule::entered = FakeModule::correct = nullptr;
    FakeModule::value1 = FakeModule::value2 = FakeModule::result = 0;
    writeRunReport(4, FakeModule::entryPoints(), [&](const QString &line) { lines << line; });
    // A failed QCOMPARE leaves the function, so the at() calls below cannot run past a shorter
    // list.
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines.at(0), QString());
    // The text values; 6, 8 and 14 hold the integers.
    for (int i : {2, 4, 10, 12})
        QCOMPARE(lines.at(i), QString());
}

QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
