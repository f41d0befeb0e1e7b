#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The date-time value item modules speak: days since 1899-12-30 00:00 in
// local time as a double, the fraction being the time of day. Before the
// epoch the whole part counts days backwards and the fraction still adds
// the time of day to that date's midnight, counted away from zero.
namespace itemdt {

using TDateTime = double;

inline constexpr std::int64_t kMSecsPerDay = 86'400'000;

// Raised when date or time parts make no valid date-time.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EConvertError "'<parts>' is not a valid date and time".
TDateTime EncodeDateTime(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                         std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                         std::uint16_t millisecond);
bool TryEncodeDateTime(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                       std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                       std::uint16_t millisecond, TDateTime &result);

void DecodeDate(TDateTime value, std::uint16_t &year, std::uint16_t &month, std::uint16_t &day);
void DecodeTime(TDateTime value, std::uint16_t &hour, std::uint16_t &minute,
                std::uint16_t &second, std::uint16_t &millisecond);

// A date-time rounded to the nearest millisecond, as whole days times
// 86400000 plus the milliseconds of the day.
std::int64_t WholeMilliseconds(TDateTime value);

// Absolute difference of the two whole-millisecond counts.
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b);

// The current local date-time, read from the item clock (ItemClock.h).
TDateTime Now();

} // namespace itemdt
