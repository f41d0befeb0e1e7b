// The ten entry points of the module as a program that links the static
// build calls them: lesson start, item window, result values and freeing
// the window.
#include "DateTime.h"
#include "FormFromDLL.h"
#include "Gauge.h"
#include "ModalRun.h"
#include "ManualClock.h"
#include "ModuleState.h"
#include "item_module_api.h"

#include <QDateTime>
#include <QPointer>
#include <QTest>

namespace {

// The braces fill the record by position, so the arguments must keep the header's field order:
// limit, lesson type, then year down to milliseconds. Nothing is checked or clipped here, which
// lets tests pass month 13 or 0x1000A.
TMyStartRecord startRecord(int limit, int lessonType, int y, int mo, int d, int h, int mi, int s, int ms)
{
    return TMyStartRecord{limit, lessonType, y, mo, d, h, mi, s, ms};
}

// Takes the fields from the date-time as it stands, so the caller must pass local time.
// Milliseconds are kept, so no part of the clock's resolution is lost.
TMyStartRecord startRecordAt(const QDateTime &local, int limit, int lessonType)
{
    return startRecord(limit, lessonType, local.date().year(), local.date().month(), local.date().day(),
                       local.time().hour(), local.time().minute(), local.time().second(),
                       local.time().msec());
}

// Reads up to the terminating zero unit and copies, so the result does not depend on the module's
// buffer afterwards. A null pointer becomes a visible marker because it would otherwise look like
// an empty text.
QString text(const ItemChar16 *chars)
{
    return chars ? QString::fromUtf16(chars) : QStringLiteral("<null>");
}

// Filled by position in readResultValues(), so the member order and the order of the getter calls
// there must change together.
struct ResultValues {
    QString question, script, entAnswer, correctAnswer;
    int value1, value2, result;
};

ResultValues readResultValues()
{
    return {text(GetMyQuestion()),      text(GetMyScriptForReturn()), text(GetMyEntAnswer()),
            text(GetMyCorrectAnswer()), GetMyReturnIntValue1(),       GetMyReturnIntValue2(),
            GetMyResult()};
}

// A failed QCOMPARE returns from this helper only; a caller with further steps has to ask
// QTest::currentTestFailed() itself. A null and an empty QString compare equal, so an empty text
// from a getter passes.
void verifyEmptyResultValues()
{
    const ResultValues v = readResultValues();
    // "<null>" would show a null pointer.
    QCOMPARE(v.question, QString());
    QCOMPARE(v.script, QString());
    QCOMPARE(v.entAnswer, QString());
    QCOMPARE(v.correctAnswer, QString());
    QCOMPARE(v.value1, 0);
    QCOMPARE(v.value2, 0);
    QCOMPARE(v.result, 0);
}

// Shows an item and ends it with the named button; returns PrepareAndShowModal's value.
int showAndPress(const TRecTestPChar &rec, const char *button)
{
    // QVERIFY leaves just the lambda when the click fails. The failure is recorded, but this
    // function still returns to its caller.
    return runModal([button](QWidget *window) { QVERIFY(clickButton(window, button)); },
                    [&rec] { return PrepareAndShowModal(rec); });
}

} // namespace

// Qt Test runs the slots in the order declared, and all of them work on the one module state.
// Between tests just the window is freed, so stored values carry over and a test that needs a
// certain lesson start has to prepare it.
class TestEntryPoints : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    // Must run first: it sees the module as loaded.
    void gettersBeforeAnyItem();

    void prepareStartTStoresLessonStart();
    void prepareStartTReadsLow16Bits_data();
    void prepareStartTReadsLow16Bits();
    void prepareStartTInvalidDate();
    void showReturnsHowTheWindowEnded_data();
    void showReturnsHowTheWindowEnded();
    void gettersReportTheModuleValues();
    void destroyFreesTheWindowAtOnce();
    void destroyWithoutWindow();
    void twoItemsShareTheLessonStart();
};

void TestEntryPoints::cleanup()
{
    // Runs after each test and each data row, failed ones included, so no window is left for the
    // next. Without a window the call still returns 0, as destroyWithoutWindow() checks.
    DestroyMyDLGForm();
}

void TestEntryPoints::gettersBeforeAnyItem()
{
    verifyEmptyResultValues();
}

void TestEntryPoints::prepareStartTStoresLessonStart()
{
    QCOMPARE(PrepareStartT(startRecord(90, 3, 2025, 10, 9, 11, 46, 42, 500)), 0);
    const ItemModuleState &state = itemModuleState();
    QCOMPARE(state.iCurSecForTO, 90);
    QCOMPARE(state.myLessonType, 3);
    QCOMPARE(state.dtStartLesson, itemdt::EncodeDateTime(2025, 10, 9, 11, 46, 42, 500));
}

// Each row reduces to 2025, 10 and 500 once the upper 16 bits are dropped: 67561 is 65536 + 2025,
// and -63511 is 2025 - 65536.
void TestEntryPoints::prepareStartTReadsLow16Bits_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("ms");

    QTest::newRow("plain") << 2025 << 10 << 500;
    QTest::newRow("year 67561") << 67561 << 10 << 500;          // 0x107E9
    QTest::newRow("negative year") << -63511 << 10 << 500;      // 0xFFFF07E9
    // The low halves are 0x07E9 = 2025, 0x000A = 10 and 0x01F4 = 500.
    QTest::newRow("high bits everywhere") << 0x7FFF07E9 << 0x1000A << 0x201F4;
}

void TestEntryPoints::prepareStartTReadsLow16Bits()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, ms);

    // All rows expect the same date, so the value left by the row before would satisfy the
    // comparison even if nothing were stored.
    itemModuleState().dtStartLesson = 0;
    QCOMPARE(PrepareStartT(startRecord(0, 0, year, month, 9, 11, 46, 42, ms)), 0);
    QCOMPARE(itemModuleState().dtStartLesson, itemdt::EncodeDateTime(2025, 10, 9, 11, 46, 42, 500));
}

void TestEntryPoints::prepareStartTInvalidDate()
{
    // A valid leap day gives the state a known start, which the refused date below must leave
    // alone.
    QCOMPARE(PrepareStartT(startRecord(10, 0, 2024, 2, 29, 8, 0, 0, 0)), 0);
    const itemdt::TDateTime before = itemModuleState().dtStartLesson;

    // The static build lets the error through to its C++ caller.
    try {
        PrepareStartT(startRecord(77, 3, 2025, 13, 9, 11, 46, 42, 500));
        QFAIL("no EConvertError");
    } catch (const itemdt::EConvertError &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("'2025/13/9 11:46:42.500' is not a valid date and time"));
    }
    // The limit and lesson type are taken over even though the date is refused, while the start
    // keeps its former value. A caller that catches the error therefore faces a partly updated
    // state.
    const ItemModuleState &state = itemModuleState();
    QCOMPARE(state.iCurSecForTO, 77);
    QCOMPARE(state.myLessonType, 3);
    QCOMPARE(state.dtStartLesson, before);
}

void TestEntryPoints::showReturnsHowTheWindowEnded_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("result");

    // The first value is the button's object name, not its caption. The casts make the second
    // value match the int column, whose type Qt Test compares.
    QTest::newRow("Готово") << QByteArray("BBOk") << int(ITEM_RESULT_DONE);
    QTest::newRow("Не знаю") << QByteArray("BBCancel") << int(ITEM_RESULT_DONT_KNOW);
    QTest::newRow("Выйти из теста") << QByteArray("BBOut") << int(ITEM_RESULT_LEAVE_TEST);
}

void TestEntryPoints::showReturnsHowTheWindowEnded()
{
    QFETCH(QByteArray, button);
    QFETCH(int, result);

    // Lesson type 1 keeps BBOut enabled, which the third row needs; a limit of 0 sets no lesson
    // time limit.
    QCOMPARE(PrepareStartT(startRecord(0, 1, 2025, 10, 9, 11, 46, 42, 500)), 0);

    // Left over from an earlier item: the new item clears them.
    ItemModuleState &state = itemModuleState();
    state.MyQuestion = QStringLiteral("старый вопрос");
    state.myScriptForReturn = QStringLiteral("old script");
    state.MyEntAnswer = QStringLiteral("ответ");
    state.MyCorrectAnswer = QStringLiteral("верно");
    state.iReturnIntValue1 = 11;
    state.iReturnIntValue2 = -12;

    // The empty braces zero the fields not set below, so SecondsTO is 0 and the item has no time
    // limit of its own.
    TRecTestPChar rec{};
    rec.ID = 42;
    rec.Text = u"Вопрос 1";
    rec.MyScript = u"CHECK=1";
    rec.WeightTest = 3;
    TRecTest shown;
    const int ended = runModal(
        [&](QWidget *window) {
            // The record is copied while the window is open and compared after it has ended. Were
            // the window of another type, the copy would stay without text and the comparison
            // below would fail.
            if (auto *form = dynamic_cast<TFormFromDLL *>(window))
                shown = form->bufRMyTest;
            QVERIFY(clickButton(window, button.constData()));
        },
        [&rec] { return PrepareAndShowModal(rec); });
    // A failed QVERIFY in the callback ends the callback alone, so the test has to stop itself
    // here.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(ended, result);
    QCOMPARE(shown.ID, 42);
    QCOMPARE(shown.Text, QStringLiteral("Вопрос 1"));
    QCOMPARE(shown.MyScript, QByteArray("CHECK=1"));
    QCOMPARE(shown.WeightTest, 3);
    // GetMyResult() is 0 here too, whichever button was pressed: how the window ended is told by
    // the return value of PrepareAndShowModal and not by this getter.
    verifyEmptyResultValues();
}

void TestEntryPoints::gettersReportTheModuleValues()
{
    // The values are put straight into the module state, without a window, so the test covers the
    // getters alone. The negative number shows that the sign survives.
    ItemModuleState &state = itemModuleState();
    state.MyQuestion = QStringLiteral("Сколько?");
    state.myScriptForReturn = QStringLiteral("R=1");
    state.MyEntAnswer = QStringLiteral("два");
    state.MyCorrectAnswer = QStringLiteral("три");
    state.iReturnIntValue1 = 7;
    state.iReturnIntValue2 = -8;

    const ResultValues v = readResultValues();
    QCOMPARE(v.question, QStringLiteral("Сколько?"));
    QCOMPARE(v.script, QStringLiteral("R=1"));
    QCOMPARE(v.entAnswer, QStringLiteral("два"));
    QCOMPARE(v.correctAnswer, QStringLiteral("три"));
    QCOMPARE(v.value1, 7);
    QCOMPARE(v.value2, -8);
    QCOMPARE(v.result, 0);

    // The returned pointers stay valid while the getters are called again.
    const ItemChar16 *question = GetMyQuestion();
    GetMyEntAnswer();
    GetMyQuestion();
    // Reads through the first pointer after a call of another getter and a second call of the same
    // one. A getter that refilled a shared buffer or returned a temporary would break this.
    QCOMPARE(text(question), QStringLiteral("Сколько?"));
}

void TestEntryPoints::destroyFreesTheWindowAtOnce()
{
    QCOMPARE(PrepareStartT(startRecord(0, 0, 2025, 10, 9, 11, 46, 42, 500)), 0);
    TRecTestPChar rec{};
    QCOMPARE(showAndPress(rec, "BBOk"), int(ITEM_RESULT_DONE));

    // QPointer turns null when its object is destroyed, which makes the moment of freeing visible.
    // Until then the ended window is hidden but still exists.
    QPointer<QDialog> window = itemModuleState().FormFromDLL;
    QVERIFY(window);
    QVERIFY(!window->isVisible());

    QCOMPARE(DestroyMyDLGForm(), 0);
    // Freed before the call returns, not later from the event loop: a
    // plug-in may be unloaded right after.
    QVERIFY(window.isNull());
    // The module's own pointer must be cleared as well, or the second call would work on a freed
    // window.
    QVERIFY(itemModuleState().FormFromDLL == nullptr);
    QCOMPARE(DestroyMyDLGForm(), 0);
}

void TestEntryPoints::destroyWithoutWindow()
{
    QVERIFY(itemModuleState().FormFromDLL == nullptr);
    QCOMPARE(DestroyMyDLGForm(), 0);
    QCOMPARE(DestroyMyDLGForm(), 0);
    QVERIFY(itemModuleState().FormFromDLL == nullptr);
}

void TestEntryPoints::twoItemsShareTheLessonStart()
{
    ManualClock clock;
    // Declared after the clock, so it is destroyed first and the clock outlives its use.
    ScopedItemClock scope(clock);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock.utcMs(), Qt::LocalTime);
    // The lesson starts at the clock's present, with 60 s to run. The items below have SecondsTO
    // 0, so the gauge measures the lesson.
    QCOMPARE(PrepareStartT(startRecordAt(now, 60, 0)), 0);

    TRecTestPChar rec{};
    // Moves the clock and calls the timer handler directly, so the test does not wait for real
    // seconds.
    auto tick = [&clock](QWidget *window, qint64 ms) {
        clock.advance(ms);
        if (auto *form = dynamic_cast<TFormFromDLL *>(window))
            form->TimerMainTimer();
    };
    auto gauge = [](QWidget *window) {
        auto *g = dynamic_cast<Gauge *>(window->findChild<QWidget *>(QStringLiteral("GaugeTO")));
        // -1 stands for a missing gauge and matches none of the percentages expected below.
        return g ? g->progress() : -1;
    };

    // The first item takes 20 s of the lesson's 60.
    const int first = runModal(
        [&](QWidget *window) {
            QCOMPARE(gauge(window), 0);
            tick(window, 20'000);
            // 20 of 60 s is 33.3 %, shown as 33: the fraction is dropped.
            QCOMPARE(gauge(window), 33);
            QVERIFY(clickButton(window, "BBOk"));
        },
        [&rec] { return PrepareAndShowModal(rec); });
    QCOMPARE(first, int(ITEM_RESULT_DONE));
    // Frees the window but not the lesson start, so the second item still counts from the same
    // moment.
    DestroyMyDLGForm();

    // The second starts where the first left the lesson and ends with it.
    const int second = runModal(
        [&](QWidget *window) {
            QCOMPARE(gauge(window), 33);
            // 20,000 + 39,999 = 59,999 ms of 60,000, still 99 %. The single millisecond after it
            // reaches the limit and closes the window.
            tick(window, 39'999);
            QVERIFY(window->isVisible());
            QCOMPARE(gauge(window), 99);
            tick(window, 1);
            QVERIFY(!window->isVisible());
        },
        [&rec] { return PrepareAndShowModal(rec); });
    // Running out of time gives the same value as pressing BBOk.
    QCOMPARE(second, int(ITEM_RESULT_DONE));
}

QTEST_MAIN(TestEntryPoints)
#include "tst_entrypoints.moc"
