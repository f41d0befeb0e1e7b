#pragma once

#include "ItemClock.h"

#include <QDateTime>

#include <cstdint>

// A clock the test moves by hand. advance() moves the wall clock and the
// steady count together, as real time passes; setWallUtcMs() moves only the
// wall clock, as when someone sets the clock.
class ManualClock final : public ItemClock {
public:
    explicit ManualClock(std::int64_t utcMs = QDateTime(QDate(2025, 10, 9), QTime(11, 46, 42, 500),
                                                        Qt::LocalTime).toMSecsSinceEpoch())
        : utc_(utcMs)
    {
    }

    std::int64_t utcMs() const override { return utc_; }
    std::int64_t steadyMs() const override { return steady_; }

    void advance(std::int64_t ms)
    {
        utc_ += ms;
        steady_ += ms;
    }
    void setWallUtcMs(std::int64_t utcMs) { utc_ = utcMs; }

private:
    std::int64_t utc_;
    std::int64_t steady_ = 1'000'000;
};

// Installs a clock for the life of this object.
class ScopedItemClock {
public:
    explicit ScopedItemClock(ItemClock &clock) { ItemClock::setInstance(&clock); }
    ~ScopedItemClock() { ItemClock::setInstance(nullptr); }
    ScopedItemClock(const ScopedItemClock &) = delete;
    ScopedItemClock &operator=(const ScopedItemClock &) = delete;
};
