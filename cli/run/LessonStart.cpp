/*
 * Reads a lesson start in two stages, first its shape by a regular expression, then the range of
 * each number, and copies it into the module's start record. setLessonStart checks nothing, so a
 * LessonStart filled in by other means reaches the record as it is, impossible dates included.
 */
#include "LessonStart.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// Returns false so that inRange can report and refuse in one statement; error may be null.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool inRange(int value, int low, int high, const char *part, QString *error)
{
    if (value >= low && value <= high)
        return true;
    return fail(error, QStringLiteral("%1 %2 is not %3 to %4").arg(QLatin1String(part)).arg(value).arg(low).arg(high));
}

} // namespace

std::optional<LessonStart> parseLessonStart(const QString &text, QString *error)
{
    static const QRegularExpression format(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{3}))?$)"));
    const QRegularExpressionMatch match = format.match(text);
    if (!match.hasMatch()) {
        fail(error, QStringLiteral("'%1' is not YYYY-MM-DDTHH:MM:SS or YYYY-MM-DDTHH:MM:SS.mmm").arg(text));
        return std::nullopt;
    }
    LessonStart start;
    start.year = match.captured(1).toInt();
    start.month = match.captured(2).toInt();
    start.day = match.captured(3).toInt();
    start.hour = match.captured(4).toInt();
    start.minute = match.captured(5).toInt();
    start.second = match.captured(6).toInt();
    // The fraction is optional as a whole: without it the group is empty and means 0, with it
    // three digits are required, so .5 is refused and .500 gives 500.
    start.millisecond = match.captured(7).isEmpty() ? 0 : match.captured(7).toInt();

    if (!inRange(start.year, 1, 9999, "year", error) || !inRange(start.month, 1, 12, "month", error))
        return std::nullopt;
    // Year and month must have passed by now, as an invalid QDate has 0 days in its month. For
    // 2025-02-29 this gives 28, so day 29 is refused.
    const int daysInMonth = QDate(start.year, start.month, 1).daysInMonth();
    if (start.day < 1 || start.day > daysInMonth) {
        fail(error, QStringLiteral("day %1 is not in %2-%3, which has %4 days")
                        .arg(start.day)
                        .arg(start.year, 4, 10, QLatin1Char('0'))
                        .arg(start.month, 2, 10, QLatin1Char('0'))
                        .arg(daysInMonth));
        return std::nullopt;
    }
    if (!inRange(start.hour, 0, 23, "hour", error) || !inRange(start.minute, 0, 59, "minute", error)
        || !inRange(start.second, 0, 59, "second", error))
        return std::nullopt;
    return start;
}

void setLessonStart(TMyStartRecord &sr, const LessonStart &start)
{
    sr.idtSLYear = start.year;
    sr.idtSLMonth = start.month;
    sr.idtSLDay = start.day;
    sr.idtSLHour = start.hour;
    sr.idtSLMin = start.minute;
    sr.idtSLSec = start.second;
    sr.idtSLmSec = start.millisecond;
}
