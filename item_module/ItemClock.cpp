#include "ItemClock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <time.h>

using itemdt::TDateTime;

namespace {

SystemItemClock systemClock;
ItemClock *currentClock = &systemClock;

} // namespace

TDateTime ItemClock::now() const
{
    return localFromUtcMs(utcMs());
}

ItemClock &ItemClock::instance()
{
    return *currentClock;
}

void ItemClock::setInstance(ItemClock *clock)
{
    currentClock = clock ? clock : &systemClock;
}

TDateTime ItemClock::localFromUtcMs(std::int64_t utcMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
    const QDate d = local.date();
    const QTime t = local.time();
    TDateTime result = 0;
    itemdt::TryEncodeDateTime(static_cast<std::uint16_t>(d.year()), static_cast<std::uint16_t>(d.month()),
                              static_cast<std::uint16_t>(d.day()), static_cast<std::uint16_t>(t.hour()),
                              static_cast<std::uint16_t>(t.minute()), static_cast<std::uint16_t>(t.second()),
                              static_cast<std::uint16_t>(t.msec()), result);
    return result;
}

std::int64_t ItemClock::utcMsFromLocal(TDateTime local)
{
    std::uint16_t y, mo, d, h, mi, s, ms;
    itemdt::DecodeDate(local, y, mo, d);
    itemdt::DecodeTime(local, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

std::int64_t SystemItemClock::utcMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::int64_t SystemItemClock::steadyMs() const
{
    // CLOCK_BOOTTIME keeps counting while the machine sleeps, so a lesson
    // limit also runs out during a suspend.
    timespec ts{};
#ifdef CLOCK_BOOTTIME
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
#endif
        clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}
