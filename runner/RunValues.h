#pragma once

#include "ItemHostSession.h"

#include <cstdint>

// The values of the seven getters, in report order.
struct RunValues {
    HostText question;
    HostText scriptForReturn;
    std::int32_t returnIntValue1 = 0;
    std::int32_t returnIntValue2 = 0;
    HostText entAnswer;
    HostText correctAnswer;
    std::int32_t result = 0;
};
