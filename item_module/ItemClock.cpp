#include "ItemClock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <limits>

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

std::int64_t ItemClock::utcMsFromLocal(TDateTime local, std::int64_t notAfterUtcMs)
{
    std::uint16_t y, mo, d, h, mi, s, ms;
    itemdt::DecodeDate(local, y, mo, d);
    itemdt::DecodeTime(local, h, mi, s, ms);
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);

    // Qt picks one instant for a local time the clock read twice. The other
    // lies at the offset in force on the other side of the change, so the
    // offsets a day either side give every instant with this local time.
    const std::int64_t wallAsUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const std::int64_t picked = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    std::int64_t latestNotAfter = std::numeric_limits<std::int64_t>::min();
    std::int64_t earliest = picked;
    const auto consider = [&](std::int64_t candidate) {
        if (candidate <= notAfterUtcMs)
            latestNotAfter = std::max(latestNotAfter, candidate);
        earliest = std::min(earliest, candidate);
    };
    consider(picked);
    for (const std::int64_t around : {picked - itemdt::kMSecsPerDay, picked + itemdt::kMSecsPerDay}) {
        const int offsetSeconds = QDateTime::fromMSecsSinceEpoch(around, Qt::LocalTime).offsetFromUtc();
        const std::int64_t candidate = wallAsUtc - std::int64_t(offsetSeconds) * 1000;
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(candidate, Qt::LocalTime);
        if (back.date() == date && back.time() == time)
            consider(candidate);
    }
    return latestNotAfter != std::numeric_limits<std::int64_t>::min() ? latestNotAfter : earliest;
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
