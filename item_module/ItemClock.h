#pragma once

#include "DateTime.h"

#include <cstdint>

// Where an item module reads the time. Two readings: the wall clock, which
// relates a date-time given by the caller to now, and a steady count that
// measures how long an item has been shown. Elapsed times are taken from the
// steady count, so a daylight-saving change or a clock set by hand while an
// item is shown neither ends it early nor late. Tests install a clock of
// their own with setInstance.
class ItemClock {
public:
    virtual ~ItemClock() = default;

    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t utcMs() const = 0;
    // Milliseconds on a steady count with an arbitrary origin.
    virtual std::int64_t steadyMs() const = 0;

    // The current local date-time.
    itemdt::TDateTime now() const;

    static ItemClock &instance();
    // nullptr goes back to the system clock. The caller keeps ownership.
    static void setInstance(ItemClock *clock);

    // Conversions between an instant and a local date-time of this machine.
    static itemdt::TDateTime localFromUtcMs(std::int64_t utcMs);
    // For a local date-time known not to lie after notAfterUtcMs (a start
    // already made): where the clock was set back and read that local time
    // twice, the latest of the two not after notAfterUtcMs.
    static std::int64_t utcMsFromLocal(itemdt::TDateTime local, std::int64_t notAfterUtcMs);
};

// The machine's own clocks.
class SystemItemClock final : public ItemClock {
public:
    std::int64_t utcMs() const override;
    std::int64_t steadyMs() const override;
};
