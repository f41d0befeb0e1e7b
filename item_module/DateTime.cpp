/*
 * Packs calendar parts into a day-count double and unpacks them again, treating the day and the
 * time of day separately. Encoding validates the parts first, then joins the two by a sign rule
 * that the decoders and the millisecond count undo. Rounding to whole milliseconds happens on the
 * way out, so floating-point noise does not surface as a part one millisecond off.
 */
#include "DateTime.h"

#include "ItemClock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace itemdt {
namespace {

const qint64 kEpochJulianDay = QDate(1899, 12, 30).toJulianDay();

std::string partsText(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi,
                      unsigned s, unsigned ms)
{
    return std::to_string(y) + '/' + std::to_string(mo) + '/' + std::to_string(d) + ' '
        + std::to_string(h) + ':' + std::to_string(mi) + ':' + std::to_string(s) + '.'
        + std::to_string(ms);
}

} // namespace

bool TryEncodeDateTime(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                       std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                       std::uint16_t millisecond, TDateTime &result)
{
    // QDate also accepts years beyond 9999, hence the explicit range. A refusal leaves result
    // untouched, so ItemClock::localFromUtcMs, which ignores the return value, then yields its
    // initial 0.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    if (hour > 23 || minute > 59 || second > 59 || millisecond > 999)
        return false;
    const double days = double(QDate(year, month, day).toJulianDay() - kEpochJulianDay);
    const double time = double((hour * 3600 + minute * 60 + second) * 1000 + millisecond)
        / double(kMSecsPerDay);
    // Before the epoch the time is subtracted, pushing the value away from zero: 1899-12-29 06:00
    // has days -1 and time 0.25, giving -1.25.
    result = days < 0 ? days - time : days + time;
    return true;
}

TDateTime EncodeDateTime(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                         std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                         std::uint16_t millisecond)
{
    TDateTime result = 0;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, millisecond, result))
        throw EConvertError("'" + partsText(year, month, day, hour, minute, second, millisecond)
                            + "' is not a valid date and time");
    return result;
}

std::int64_t WholeMilliseconds(TDateTime value)
{
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    // The fraction is added even to a negative day count, which makes the result a linear count
    // fit for subtraction: -1.25 gives -86400000 + 21600000 = -64800000, eighteen hours before the
    // epoch.
    return static_cast<std::int64_t>(whole) * kMSecsPerDay
        + static_cast<std::int64_t>(std::llround(fraction * double(kMSecsPerDay)));
}

std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b)
{
    const std::int64_t diff = WholeMilliseconds(a) - WholeMilliseconds(b);
    return diff < 0 ? -diff : diff;
}

void DecodeDate(TDateTime value, std::uint16_t &year, std::uint16_t &month, std::uint16_t &day)
{
    // Decode the rounded value so that 23:59:59.9996 belongs to the next day,
    // as DecodeTime sees it.
    const std::int64_t days = value < 0 ? static_cast<std::int64_t>(std::trunc(value))
                                        : WholeMilliseconds(value) / kMSecsPerDay;
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + days);
    year = static_cast<std::uint16_t>(date.year());
    month = static_cast<std::uint16_t>(date.month());
    day = static_cast<std::uint16_t>(date.day());
}

void DecodeTime(TDateTime value, std::uint16_t &hour, std::uint16_t &minute,
                std::uint16_t &second, std::uint16_t &millisecond)
{
    const double fraction = std::fabs(value - std::trunc(value));
    // A fraction that rounds up to a full 86400000 wraps to 0, so the hour never reaches 24.
    std::int64_t ms = std::llround(fraction * double(kMSecsPerDay)) % kMSecsPerDay;
    hour = static_cast<std::uint16_t>(ms / 3'600'000);
    ms %= 3'600'000;
    minute = static_cast<std::uint16_t>(ms / 60'000);
    ms %= 60'000;
    second = static_cast<std::uint16_t>(ms / 1000);
    millisecond = static_cast<std::uint16_t>(ms % 1000);
}

TDateTime Now()
{
    return ItemClock::instance().now();
}

} // namespace itemdt
