#pragma once

#include "item_module_api.h"

#include <QString>

#include <optional>

// A lesson start given as YYYY-MM-DDTHH:MM:SS[.mmm], local time. Nullopt
// with *error naming the wrong part ("month 13 is not 1 to 12", ...).
struct LessonStart {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
std::optional<LessonStart> parseLessonStart(const QString &text, QString *error);

// Puts start into the date and time fields of sr.
void setLessonStart(TMyStartRecord &sr, const LessonStart &start);
