// Wall-clock changes while an item is shown: the daylight-saving changes of
// Europe/Berlin (the test runs with TZ=Europe/Berlin) and a clock set by
// hand. The time limits count real time gone by, so neither kind of change
// ends an item early or late.
#include "FormFromDLL.h"
#include "Gauge.h"
#include "ModalRun.h"
#include "ManualClock.h"
#include "ModuleState.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

namespace {

// One call of the timer handler atMs after the window was prepared, the wall
// clock first moved by wallJumpMs on its own. gauge -1: not checked.
struct Tick {
    qint64 atMs = 0;
    int gauge = -1;
    bool open = true;
    qint64 wallJumpMs = 0;
};

constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kDayMs = 24 * kHourMs;

qint64 utcMs(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc())
        .toMSecsSinceEpoch();
}

void startLesson(const QDateTime &localStart, int limitSeconds)
{
    TMyStartRecord sr{};
    sr.iCurSecForTO = limitSeconds;
    sr.myLessonType = 0;
    sr.idtSLYear = localStart.date().year();
    sr.idtSLMonth = localStart.date().month();
    sr.idtSLDay = localStart.date().day();
    sr.idtSLHour = localStart.time().hour();
    sr.idtSLMin = localStart.time().minute();
    sr.idtSLSec = localStart.time().second();
    sr.idtSLmSec = localStart.time().msec();
    ItemModule::prepareStartT(sr);
}

} // namespace

Q_DECLARE_METATYPE(Tick)

class TestItemClockChanges : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void limitsCountRealTime_data();
    void limitsCountRealTime();
};

void TestItemClockChanges::initTestCase()
{
    // The rows below are built on Berlin's changes in 2026.
    const QDateTime beforeSpring(QDate(2026, 3, 29), QTime(1, 59, 30), Qt::LocalTime);
    const QDateTime afterSpring(QDate(2026, 3, 29), QTime(3, 0, 0), Qt::LocalTime);
    QVERIFY2(beforeSpring.offsetFromUtc() == 3600 && afterSpring.offsetFromUtc() == 7200,
             "run with TZ=Europe/Berlin");
    QCOMPARE(afterSpring.toMSecsSinceEpoch() - beforeSpring.toMSecsSinceEpoch(), qint64(30'000));
}

void TestItemClockChanges::limitsCountRealTime_data()
{
    QTest::addColumn<qint64>("shownAtUtcMs");
    QTest::addColumn<QDateTime>("lessonStart"); // local
    QTest::addColumn<int>("lessonLimit");
    QTest::addColumn<int>("secondsTO");
    QTest::addColumn<int>("gaugeAtShow");
    QTest::addColumn<QList<Tick>>("ticks");

    // Spring: at 01:00 UTC the local clock goes from 02:00 to 03:00.
    const QDateTime springStart(QDate(2026, 3, 29), QTime(1, 59, 30), Qt::LocalTime);
    QTest::newRow("spring, shown at the lesson start")
        << utcMs(2026, 3, 29, 0, 59, 30) << springStart << 60 << 0 << 0
        << QList<Tick>{{30'000, 50, true}, {59'999, 99, true}, {60'000, -1, false}};
    QTest::newRow("spring, shown after the change")
        << utcMs(2026, 3, 29, 1, 0, 0) << springStart << 60 << 0 << 50
        << QList<Tick>{{29'999, 99, true}, {30'000, -1, false}};

    // Autumn: at 01:00 UTC the local clock goes from 03:00 back to 02:00, so
    // it reads 02:00 to 03:00 twice. A lesson start in that hour is the
    // first pass while the second has not begun.
    const QDateTime repeatedStart(QDate(2026, 10, 25), QTime(2, 59, 30), Qt::LocalTime);
    QTest::newRow("autumn, lesson started in the repeated hour")
        << utcMs(2026, 10, 25, 0, 59, 30) << repeatedStart << 60 << 0 << 0
        << QList<Tick>{{30'000, 50, true}, {59'999, 99, true}, {60'000, -1, false}};
    // Shown in the second pass, 40 s after the start: the second pass of
    // 02:59:30 is still to come.
    QTest::newRow("autumn, repeated hour, shown after the change")
        << utcMs(2026, 10, 25, 1, 0, 10) << repeatedStart << 60 << 0 << 66
        << QList<Tick>{{19'999, 99, true}, {20'000, -1, false}};
    // A lesson started an hour earlier, at 01:59:30 local, and a limit that
    // runs across the change.
    const QDateTime autumnStart(QDate(2026, 10, 25), QTime(1, 59, 30), Qt::LocalTime);
    QTest::newRow("autumn, shown before the change")
        << utcMs(2026, 10, 25, 0, 59, 30) << autumnStart << 3660 << 0 << 98
        << QList<Tick>{{30'000, 99, true}, {59'999, 99, true}, {60'000, -1, false}};
    QTest::newRow("autumn, shown after the change")
        << utcMs(2026, 10, 25, 1, 0, 30) << autumnStart << 3700 << 0 << 98
        << QList<Tick>{{39'999, 99, true}, {40'000, -1, false}};

    // The clock set by hand while the item is shown.
    const qint64 shown = utcMs(2025, 10, 9, 9, 46, 42);
    const QDateTime shownLocal = QDateTime::fromMSecsSinceEpoch(shown, Qt::LocalTime);
    for (const qint64 jump : {kHourMs, -kHourMs, 30 * kDayMs, -30 * kDayMs}) {
        const QByteArray by = QByteArray::number(jump / 1000) + " s";
        QTest::addRow("item 60 s, clock set by %s", by.constData())
            << shown << shownLocal << 0 << 60 << 0
            << QList<Tick>{{10'000, 16, true, jump}, {59'999, 99, true}, {60'000, -1, false}};
        QTest::addRow("lesson 60 s, clock set by %s", by.constData())
            << shown << shownLocal << 60 << 0 << 0
            << QList<Tick>{{10'000, 16, true, jump}, {59'999, 99, true}, {60'000, -1, false}};
    }
}

void TestItemClockChanges::limitsCountRealTime()
{
    QFETCH(qint64, shownAtUtcMs);
    QFETCH(QDateTime, lessonStart);
    QFETCH(int, lessonLimit);
    QFETCH(int, secondsTO);
    QFETCH(int, gaugeAtShow);
    QFETCH(QList<Tick>, ticks);

    ManualClock clock(shownAtUtcMs);
    ScopedItemClock scope(clock);
    startLesson(lessonStart, lessonLimit);

    TRecTest item;
    item.SecondsTO = secondsTO;
    TFormFromDLL form;
    const int ended = runModal(
        [&](QWidget *window) {
            auto *gauge = dynamic_cast<Gauge *>(window->findChild<QWidget *>(QStringLiteral("GaugeTO")));
            QVERIFY(gauge);
            QCOMPARE(gauge->progress(), gaugeAtShow);
            qint64 now = 0;
            for (const Tick &tick : ticks) {
                clock.setWallUtcMs(clock.utcMs() + tick.wallJumpMs);
                clock.advance(tick.atMs - now);
                now = tick.atMs;
                form.TimerMainTimer();
                const QByteArray where = "at " + QByteArray::number(tick.atMs) + " ms, local "
                    + QDateTime::fromMSecsSinceEpoch(clock.utcMs(), Qt::LocalTime)
                          .toString(Qt::ISODateWithMs).toLatin1();
                QVERIFY2(window->isVisible() == tick.open, where);
                if (tick.gauge >= 0)
                    QVERIFY2(gauge->progress() == tick.gauge,
                             where + ": gauge " + QByteArray::number(gauge->progress()));
            }
        },
        [&] { return form.PrepareAndShowModal(item); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ended, int(ITEM_RESULT_DONE));
}

QTEST_MAIN(TestItemClockChanges)
#include "tst_itemclockchanges.moc"
