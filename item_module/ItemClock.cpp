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

std::int64_t ItemClock::utcMsFromLocal(TDateTime local, std::int64_t notAfterUtcMs)
{
    std::uint16_t y, mo, d, h, mi, s, ms;
    itemdt::DecodeDate(local, y, mo, d);
    itemdt::DecodeTime(local, h, mi, s, ms);
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    const std::int64_t picked = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();

    // Qt picks one instant for a local time the clock read twice. The other
    // lies at the offset in force on the other side of the change; every
    // instant whose local time is the one wanted is a candidate.
    const std::int64_t wallAsUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    std::int64_t candidates[3] = {picked, picked, picked};
    int count = 1;
    for (const std::int64_t around : {picked - itemdt::kMSecsPerDay, picked + itemdt::kMSecsPerDay}) {
        const int offsetSeconds = QDateTime::fromMSecsSinceEpoch(around, Qt::LocalTime).offsetFromUtc();
        const std::int64_t candidate = wallAsUtc - std::int64_t(offsetSeconds) * 1000;
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(candidate, Qt::LocalTime);
        if (back.date() == date && back.time() == time)
            candidates[count++] = candidate;
    }

    // The latest not after notAfterUtcMs; if all lie after it, the earliest.
    std::int64_t best = picked;
    bool bestNotAfter = picked <= notAfterUtcMs;
    for (int i = 1; i < count; ++i) {
        const std::int64_t c = candidates[i];
        const bool notAfter = c <= notAfterUtcMs;
        if (notAfter ? (!bestNotAfter || c > best) : (!bestNotAfter && c < best)) {
            best = c;
            bestNotAfter = notAfter;
        }
    }
    return best;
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
