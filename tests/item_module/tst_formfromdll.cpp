// The item window: its layout, the item and lesson time limits on the
// one-second timer with the gauge that shows them, and how each way of
// leaving the window ends it.
#include "FormFromDLL.h"
#include "Gauge.h"
#include "ModalRun.h"
#include "ManualClock.h"
#include "ModuleState.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// One call of the timer handler, atMs after the window was prepared, and
// what must hold after it. gauge -1: not checked.
struct Tick {
    // Counted from the start, not from the tick before. timeLimits() advances the clock by the
    // differences, so a row must list its ticks in rising order.
    qint64 atMs = 0;
    int gauge = -1;
    bool open = true;
};

// The 64-bit type matters: 30 * kDayMs is 2,592,000,000, more than a 32-bit int holds.
constexpr qint64 kDayMs = 86'400'000;

// Starts a lesson startedMsAgo before the clock's present, through
// PrepareStartT's work.
void startLesson(const ItemClock &clock, int limitSeconds, int lessonType, qint64 startedMsAgo)
{
    // The record carries local calendar fields, so the moment is converted to local time before it
    // is split. With a limit of 60 and 30,000 ms ago, half of the lesson is left.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(clock.utcMs() - startedMsAgo, Qt::LocalTime);
    TMyStartRecord sr{};
    sr.iCurSecForTO = limitSeconds;
    sr.myLessonType = lessonType;
    sr.idtSLYear = start.date().year();
    sr.idtSLMonth = start.date().month();
    sr.idtSLDay = start.date().day();
    sr.idtSLHour = start.time().hour();
    sr.idtSLMin = start.time().minute();
    sr.idtSLSec = start.time().second();
    sr.idtSLmSec = start.time().msec();
    ItemModule::prepareStartT(sr);
}

// Fields not set here keep their defaults, so two calls with the same argument give equal records;
// windowLayout() compares on that basis.
TRecTest item(int secondsTO)
{
    TRecTest r;
    r.ID = 1;
    r.Text = QStringLiteral("Столица Франции?");
    r.SecondsTO = secondsTO;
    return r;
}

// Searches nested children by object name, then checks the type with dynamic_cast. The result is
// null if either step fails, so callers test it before use.
Gauge *gaugeOf(QWidget *window)
{
    return dynamic_cast<Gauge *>(window->findChild<QWidget *>(QStringLiteral("GaugeTO")));
}

} // namespace

// Needed for QList<Tick> as a data column. The macro has to stand at global scope, which is why it
// follows the unnamed namespace instead of sitting beside the type.
Q_DECLARE_METATYPE(Tick)

class TestFormFromDLL : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLayout();
    void timeLimits_data();
    void timeLimits();
    void timerDrivesTheTicks();
    void leaveButtonFollowsLessonType_data();
    void leaveButtonFollowsLessonType();
    void waysToEnd_data();
    void waysToEnd();
    void keys_data();
    void keys();

private:
    // Members are destroyed in reverse order, so the clock outlives both the scope that refers to
    // it and the window.
    ManualClock clock_;
    std::unique_ptr<ScopedItemClock> clockScope_;
    std::unique_ptr<TFormFromDLL> form_;
};

void TestFormFromDLL::init()
{
    // Puts the clock back to its initial time for every test and data row. The object itself stays
    // the same, so references to it remain valid.
    clock_ = ManualClock();
    clockScope_ = std::make_unique<ScopedItemClock>(clock_);
    // Replaces the lesson left by the previous row with one that has no limit and type 0, in which
    // all three buttons are enabled. Tests that need another lesson call startLesson() again
    // before showing the window.
    startLesson(clock_, 0, 0, 0);
    form_ = std::make_unique<TFormFromDLL>();
}

void TestFormFromDLL::cleanup()
{
    // Reverse of init(): the window goes while the test clock is still installed.
    form_.reset();
    clockScope_.reset();
}

void TestFormFromDLL::windowLayout()
{
    const int result = runModal(
        [this](QWidget *window) {
            // The window that is run modally must be the form itself, not a dialog wrapped around
            // it.
            QCOMPARE(window, static_cast<QWidget *>(form_.get()));
            QCOMPARE(window->size(), QSize(577, 270));
            QCOMPARE(window->windowTitle(), QStringLiteral("FormFromDLL"));

            auto *timer = window->findChild<QTimer *>(QStringLiteral("TimerMain"));
            QVERIFY(timer);
            QCOMPARE(timer->interval(), 1000);

            auto *ok = window->findChild<QPushButton *>(QStringLiteral("BBOk"));
            auto *cancel = window->findChild<QPushButton *>(QStringLiteral("BBCancel"));
            auto *out = window->findChild<QPushButton *>(QStringLiteral("BBOut"));
            QVERIFY(ok && cancel && out);
            // The window opens on "Не знаю", which stands in for the default
            // "Готово" while it has the focus.
            QCOMPARE(window->focusWidget(), static_cast<QWidget *>(cancel));
            QVERIFY(cancel->isDefault() && !ok->isDefault());
            QVERIFY(ok->isVisible() && cancel->isVisible() && out->isVisible());
            QCOMPARE(out->text(), QStringLiteral("Выйти из теста"));
            // The buttons lie within the window.
            QVERIFY(window->rect().contains(QRect(ok->mapTo(window, QPoint()), ok->size())));
            // mapTo() turns the button's own origin into window coordinates, so the check also
            // holds for a button nested in a panel.
            QVERIFY(window->rect().contains(QRect(cancel->mapTo(window, QPoint()), cancel->size())));
            clickButton(window, "BBOk");
        },
        [this] { return form_->PrepareAndShowModal(item(0)); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result, int(ITEM_RESULT_DONE));
    // The form still holds the record after the window has ended, equal to the one passed in.
    QCOMPARE(form_->bufRMyTest, item(0));
}

// The gauge shows whole percent with the fraction dropped. It measures the item's limit if
// SecondsTO is not 0, otherwise the lesson's; the window ends at whichever limit comes first.
void TestFormFromDLL::timeLimits_data()
{
    QTest::addColumn<int>("secondsTO");
    QTest::addColumn<int>("lessonLimit");
    QTest::addColumn<qint64>("lessonStartedAgoMs");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<int>("gaugeAtShow");
    QTest::addColumn<QList<Tick>>("ticks");
    QTest::addColumn<int>("result"); // 2: still open after the ticks, then "Не знаю"

    // 1000 of 5000 ms is 20 %, and 4999 is 99.98 %, shown as 99. The limit itself already ends the
    // window, and the gauge is not checked after that.
    QTest::newRow("item 5 s")
        << 5 << 0 << qint64(0) << true << 0
        << QList<Tick>{{1000, 20, true}, {2000, 40, true}, {4999, 99, true}, {5000, -1, false}} << 1;
    // Without a limit the panel is hidden and the timer is idle. The handler, called by hand after
    // ten minutes, must still leave the window open.
    QTest::newRow("no limits")
        << 0 << 0 << qint64(0) << false << 0 << QList<Tick>{{600'000, 0, true}} << 2;
    QTest::newRow("negative limits are none")
        << -1 << -5 << qint64(0) << false << 0 << QList<Tick>{{600'000, 0, true}} << 2;
    // The gauge starts at 50 because 30 of 60 s are gone. One second later it is 31 / 60 = 51.7 %,
    // shown as 51.
    QTest::newRow("lesson 60 s, half gone")
        << 0 << 60 << qint64(30'000) << true << 50
        << QList<Tick>{{1000, 51, true}, {29'999, 99, true}, {30'000, -1, false}} << 1;
    // Twice the limit has passed, yet the gauge stops at 100. The window still opens, and the
    // first call of the handler ends it without any more time going by.
    QTest::newRow("lesson 60 s, over before the item")
        << 0 << 60 << qint64(120'000) << true << 100 << QList<Tick>{{0, -1, false}} << 1;
    // 20 % after one second shows that the item's 5 s are measured; the lesson's 6 s would give
    // 16.
    QTest::newRow("item 5 s within lesson 6 s")
        << 5 << 6 << qint64(0) << true << 0
        << QList<Tick>{{1000, 20, true}, {4999, 99, true}, {5000, -1, false}} << 1;
    // The gauge follows the item, 2999 of 10,000 ms being 29 %, but the lesson has just 3 s left
    // and closes the window far below 100.
    QTest::newRow("item 10 s, lesson 6 s half gone")
        << 10 << 6 << qint64(3000) << true << 0
        << QList<Tick>{{1000, 10, true}, {2999, 29, true}, {3000, -1, false}} << 1;
    QTest::newRow("item 60 s, lesson 10 s ends first")
        << 60 << 10 << qint64(0) << true << 0
        << QList<Tick>{{6000, 10, true}, {9999, 16, true}, {10'000, -1, false}} << 1;
    // A negative item limit never runs out, but it is not 0 either, so the gauge does not turn to
    // the lesson and stays at 0. The lesson limit still shows the panel, runs the timer and ends
    // the window.
    QTest::newRow("item -1, lesson 10 s")
        << -1 << 10 << qint64(0) << true << 0
        << QList<Tick>{{5000, 0, true}, {9999, 0, true}, {10'000, -1, false}} << 1;
    // Of 10 s, 4 are gone before the item, so the end comes 6 s after it opens, again with the
    // gauge at 0.
    QTest::newRow("item -1, lesson 10 s, 4 s gone")
        << -1 << 10 << qint64(4000) << true << 0
        << QList<Tick>{{3000, 0, true}, {5999, 0, true}, {6000, -1, false}} << 1;
    // Beyond 24.8 days milliseconds no longer fit in 32 bits.
    QTest::newRow("lesson 60 s started 30 days ago")
        << 0 << 60 << 30 * kDayMs << true << 100 << QList<Tick>{{0, -1, false}} << 1;
    // 30 of 35 days is 85.7 %, shown as 85, and one more second does not change it. The window is
    // still open after the tick, hence result 2.
    QTest::newRow("lesson 35 days, 30 gone")
        << 0 << 35 * 86'400 << 30 * kDayMs << true << 85 << QList<Tick>{{1000, 85, true}} << 2;
    // 2,147,484,000 ms lies just above the largest signed 32-bit value, 2,147,483,647, and is 97.6
    // % of the limit. A 32-bit count would turn negative there.
    QTest::newRow("item 25.5 days")
        << 2'200'000 << 0 << qint64(0) << true << 0
        << QList<Tick>{{2'147'484'000, 97, true}, {2'199'999'999, 99, true}, {2'200'000'000, -1, false}}
        << 1;
}

void TestFormFromDLL::timeLimits()
{
    QFETCH(int, secondsTO);
    QFETCH(int, lessonLimit);
    QFETCH(qint64, lessonStartedAgoMs);
    QFETCH(bool, limited);
    QFETCH(int, gaugeAtShow);
    QFETCH(QList<Tick>, ticks);
    QFETCH(int, result);

    // Replaces the unlimited lesson from init(). It has to come before the window is prepared,
    // because the gauge is checked before the first tick.
    startLesson(clock_, lessonLimit, 0, lessonStartedAgoMs);

    const int ended = runModal(
        [&](QWidget *window) {
            auto *form = dynamic_cast<TFormFromDLL *>(window);
            Gauge *gauge = gaugeOf(window);
            auto *panel = window->findChild<QWidget *>(QStringLiteral("PanelTimeOut"));
            auto *timer = window->findChild<QTimer *>(QStringLiteral("TimerMain"));
            QVERIFY(form && gauge && panel && timer);

            QCOMPARE(panel->isVisible(), limited);
            QCOMPARE(timer->isActive(), limited);
            QCOMPARE(gauge->progress(), gaugeAtShow);
            QCOMPARE(gauge->text(), QString::number(gaugeAtShow) + QLatin1Char('%'));

            qint64 now = 0;
            for (const Tick &tick : ticks) {
                // The ticks hold times since the start, so the clock moves by the difference: 1000
                // and then 2000 advance it by 1000 twice.
                clock_.advance(tick.atMs - now);
                now = tick.atMs;
                // Called directly, so the outcome depends on the test clock and not on when the
                // real timer fires.
                form->TimerMainTimer();
                const QByteArray where = "at " + QByteArray::number(tick.atMs) + " ms";
                QVERIFY2(window->isVisible() == tick.open, where);
                if (tick.gauge >= 0)
                    QVERIFY2(gauge->progress() == tick.gauge,
                             where + ": gauge " + QByteArray::number(gauge->progress()));
                if (tick.open)
                    QVERIFY2(timer->isActive() == limited, where);
            }
            // Rows with result 2 get here with the window open. BBCancel ends it, and its value is
            // the expected 2.
            if (window->isVisible())
                clickButton(window, "BBCancel");
        },
        [&] { return form_->PrepareAndShowModal(item(secondsTO)); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ended, result);
    // However the window ended, its hidden remains tick no more.
    QVERIFY(!form_->timerMain()->isActive());
}

void TestFormFromDLL::timerDrivesTheTicks()
{
    // The real timer calls the handler: with the item's time gone by on the
    // item clock, the next timeout ends the window.
    const int ended = runModal(
        [this](QWidget *window) {
            auto *timer = window->findChild<QTimer *>(QStringLiteral("TimerMain"));
            QVERIFY(timer && timer->isActive());
            // Uses up the item's 5 s on the test clock without calling the handler, so the window
            // stays open until the timer itself fires.
            clock_.advance(5000);
            // Changing the interval of a running timer restarts it, so the next timeout comes
            // after about 1 ms instead of a full second.
            timer->setInterval(1);
            // Runs the event loop while it waits; without that no timeout would be delivered.
            QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 1000);
        },
        [this] { return form_->PrepareAndShowModal(item(5)); });
    QCOMPARE(ended, int(ITEM_RESULT_DONE));
}

void TestFormFromDLL::leaveButtonFollowsLessonType_data()
{
    // BBOut is enabled for types 0 and 1 alone. The rows -1 and 4 lie just outside the named types
    // and must count as disabled, so an unknown type does not open the way out.
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("training 0") << 0 << true;
    QTest::newRow("training 1") << 1 << true;
    QTest::newRow("survey 2") << 2 << false;
    QTest::newRow("examination 3") << 3 << false;
    QTest::newRow("unknown -1") << -1 << false;
    QTest::newRow("unknown 4") << 4 << false;
}

void TestFormFromDLL::leaveButtonFollowsLessonType()
{
    QFETCH(int, lessonType);
    QFETCH(bool, enabled);

    startLesson(clock_, 0, lessonType, 0);
    const int ended = runModal(
        [&](QWidget *window) {
            auto *out = window->findChild<QPushButton *>(QStringLiteral("BBOut"));
            QVERIFY(out);
            QCOMPARE(out->isEnabled(), enabled);
            // The return value is not checked, since in some rows the button is disabled; the
            // window's visibility tells whether the click had an effect.
            clickButton(window, "BBOut");
            // A disabled button does not end the window.
            QCOMPARE(window->isVisible(), !enabled);
            // With BBOut disabled the window needs another way to end, and this gives the "Не
            // знаю" value expected below.
            if (window->isVisible())
                clickButton(window, "BBCancel");
        },
        [this] { return form_->PrepareAndShowModal(item(0)); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ended, enabled ? int(ITEM_RESULT_LEAVE_TEST) : int(ITEM_RESULT_DONT_KNOW));
}

void TestFormFromDLL::waysToEnd_data()
{
    // Holds "Escape", "close" or else a button's object name, which waysToEnd() passes on to
    // clickButton().
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");

    QTest::newRow("Готово") << "BBOk" << int(ITEM_RESULT_DONE);
    QTest::newRow("Не знаю") << "BBCancel" << int(ITEM_RESULT_DONT_KNOW);
    QTest::newRow("Выйти из теста") << "BBOut" << int(ITEM_RESULT_LEAVE_TEST);
    QTest::newRow("Escape") << "Escape" << int(ITEM_RESULT_DONT_KNOW);
    QTest::newRow("frame close") << "close" << int(ITEM_RESULT_DONT_KNOW);
}

void TestFormFromDLL::waysToEnd()
{
    QFETCH(QString, way);
    QFETCH(int, result);

    const int ended = runModal(
        [&](QWidget *window) {
            // Keys go where a user's keys go: to the widget with the focus.
            QWidget *keyTarget = window->focusWidget() ? window->focusWidget() : window;
            if (way == QLatin1String("Escape"))
                QTest::keyClick(keyTarget, Qt::Key_Escape);
            else if (way == QLatin1String("close"))
                QVERIFY(window->close());
            else
                QVERIFY(clickButton(window, way.toLatin1().constData()));
            // The window must be hidden as soon as the key, close or click returns, not at a later
            // turn of the event loop.
            QVERIFY(!window->isVisible());
        },
        [this] { return form_->PrepareAndShowModal(item(30)); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ended, result);
}

// The rows describe a ring: the window opens on BBCancel, Tab goes to BBOk, then BBOut, then back.
// Enter and Space press the focused button, while Escape means "Не знаю" wherever the focus is.
void TestFormFromDLL::keys_data()
{
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<QStringList>("moves"); // "Tab", "Backtab", "no focus"
    QTest::addColumn<QString>("focused");   // after the moves; empty: none
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("result");

    const int done = ITEM_RESULT_DONE;
    const int dontKnow = ITEM_RESULT_DONT_KNOW;
    const int leave = ITEM_RESULT_LEAVE_TEST;
    const QStringList none;
    const QStringList tab{"Tab"};
    const QStringList tab2{"Tab", "Tab"};

    // Enter gives "Не знаю" here although BBOk is the default button, because the focused button
    // takes its place.
    QTest::newRow("Enter on open") << 0 << none << "BBCancel" << "Return" << dontKnow;
    QTest::newRow("keypad Enter on open") << 0 << none << "BBCancel" << "Enter" << dontKnow;
    QTest::newRow("Space on open") << 0 << none << "BBCancel" << "Space" << dontKnow;
    QTest::newRow("Escape on open") << 0 << none << "BBCancel" << "Escape" << dontKnow;
    QTest::newRow("Tab, Enter") << 0 << tab << "BBOk" << "Return" << done;
    QTest::newRow("Tab, keypad Enter") << 1 << tab << "BBOk" << "Enter" << done;
    QTest::newRow("Tab, Space") << 0 << tab << "BBOk" << "Space" << done;
    QTest::newRow("Tab, Escape") << 0 << tab << "BBOk" << "Escape" << dontKnow;
    QTest::newRow("Tab twice, Enter") << 0 << tab2 << "BBOut" << "Return" << leave;
    QTest::newRow("Tab twice, Escape") << 1 << tab2 << "BBOut" << "Escape" << dontKnow;
    // Backwards from BBCancel the ring leads straight to BBOut, as it would after two Tabs.
    QTest::newRow("Shift+Tab, Enter") << 1 << QStringList{"Backtab"} << "BBOut" << "Return" << leave;
    QTest::newRow("Tab round, Enter")
        << 0 << QStringList{"Tab", "Tab", "Tab"} << "BBCancel" << "Return" << dontKnow;
    QTest::newRow("Tab there and back, Enter")
        << 0 << QStringList{"Tab", "Backtab"} << "BBCancel" << "Return" << dontKnow;
    // "Выйти из теста" is disabled in these lesson types: Tab passes it by.
    QTest::newRow("survey, Tab twice, Enter") << 2 << tab2 << "BBCancel" << "Return" << dontKnow;
    // With BBOut disabled the ring has two stops, so one step back from BBCancel lands on BBOk.
    QTest::newRow("examination, Shift+Tab, Enter")
        << 3 << QStringList{"Backtab"} << "BBOk" << "Return" << done;
    QTest::newRow("examination, Tab twice, Space") << 3 << tab2 << "BBCancel" << "Space" << dontKnow;
    // With no button focused, Enter falls to the default button.
    QTest::newRow("no focus, Enter") << 0 << QStringList{"no focus"} << "" << "Return" << done;
    // The focus reaches BBOut before it is cleared. Enter must then go to BBOk again and not to
    // the button that was focused last.
    QTest::newRow("Tab, no focus, Enter")
        << 0 << QStringList{"Tab", "Tab", "no focus"} << "" << "Return" << done;
    QTest::newRow("no focus, Escape") << 0 << QStringList{"no focus"} << "" << "Escape" << dontKnow;
}

void TestFormFromDLL::keys()
{
    QFETCH(int, lessonType);
    QFETCH(QStringList, moves);
    QFETCH(QString, focused);
    QFETCH(QString, key);
    QFETCH(int, result);

    // A name absent from this table would yield key code 0 without an error, so a new key in the
    // rows needs an entry here.
    const QHash<QString, Qt::Key> keyCodes = {{"Tab", Qt::Key_Tab},         {"Backtab", Qt::Key_Backtab},
                                              {"Return", Qt::Key_Return},   {"Enter", Qt::Key_Enter},
                                              {"Space", Qt::Key_Space},     {"Escape", Qt::Key_Escape}};
    // Keys go where a user's keys go: to the focused widget, else the window.
    auto type = [](QWidget *window, Qt::Key code) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        // Backtab is sent together with Shift, as a keyboard does it.
        const Qt::KeyboardModifiers modifiers = code == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::keyClick(target, code, modifiers);
    };

    startLesson(clock_, 0, lessonType, 0);
    const int ended = runModal(
        [&](QWidget *window) {
            // QApplication::focusWidget() is null until the window is active, so the moves must
            // wait for that. "no focus" uses the pointer unchecked.
            QTRY_VERIFY(window->isActiveWindow());
            for (const QString &move : moves) {
                if (move == QLatin1String("no focus"))
                    QApplication::focusWidget()->clearFocus();
                else
                    type(window, keyCodes.value(move));
            }
            QWidget *focus = QApplication::focusWidget();
            // No focused widget is compared as an empty name, which matches the rows that clear
            // the focus.
            QCOMPARE(focus ? focus->objectName() : QString(), focused);
            type(window, keyCodes.value(key));
            QVERIFY(!window->isVisible());
        },
        [this] { return form_->PrepareAndShowModal(item(30)); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ended, result);
}

QTEST_MAIN(TestFormFromDLL)
#include "tst_formfromdll.moc"
