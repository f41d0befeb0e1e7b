#pragma once

#include "item_host_protocol.h"

#include <QString>

#include <cstdint>

// A text as a host read it from a module.
struct HostText {
    std::uint32_t state = IHP_TEXT_NONE; // IHP_TEXT_...
    QString text;
    QString later; // IHP_TEXT_CHANGED: what the second reading found
    bool isOk() const { return state == IHP_TEXT_OK; }
};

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
