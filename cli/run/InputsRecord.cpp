/*
 * Writes the inputs of one run as JSON and reads them back into an InputsRecord. Writer and reader
 * meet in the key names: the two name tables drive the reading loops, integerField and textField
 * map each name to its member, and inputsRecordJson spells the same names out. The lesson start
 * travels as a single text, made by lessonStartText and taken apart by parseLessonStartText.
 * Reading stops at the first problem, sets the error text and returns nothing, so a caller never
 * gets a half-filled record.
 */
#include "InputsRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Each name here is a required key. A new one also needs a branch in integerField and an entry in
// inputsRecordJson, or written records could not be read back.
const char *const kIntegerFields[] = {"ID",      "MyTestType", "AnswersType",  "WeightTest",  "SecondsTO",
                                      "iidw1",   "iidw2",      "iCurSecForTO", "myLessonType"};
const char *const kTextFields[] = {"Text", "TestImageFN", "TestSoundFN", "TestMovieFN", "MyScript"};

// Returns a pointer into the record, valid as long as the record is. The last return takes any
// name not matched above, so only names from kIntegerFields may be passed.
std::int32_t *integerField(InputsRecord &record, QLatin1StringView name)
{
    ShowModalArgs &item = record.item;
    if (name == QLatin1String("ID"))
        return &item.ID;
    if (name == QLatin1String("MyTestType"))
        return &item.MyTestType;
    if (name == QLatin1String("AnswersType"))
        return &item.AnswersType;
    if (name == QLatin1String("WeightTest"))
        return &item.WeightTest;
    if (name == QLatin1String("SecondsTO"))
        return &item.SecondsTO;
    if (name == QLatin1String("iidw1"))
        return &item.iidw1;
    if (name == QLatin1String("iidw2"))
        return &item.iidw2;
    if (name == QLatin1String("iCurSecForTO"))
        return &record.start.iCurSecForTO;
    return &record.start.myLessonType;
}

// Works like integerField, with MyScript as the fall-through for names from kTextFields.
QString *textField(InputsRecord &record, QLatin1StringView name)
{
    ShowModalArgs &item = record.item;
    if (name == QLatin1String("Text"))
        return &item.Text;
    if (name == QLatin1String("TestImageFN"))
        return &item.TestImageFN;
    if (name == QLatin1String("TestSoundFN"))
        return &item.TestSoundFN;
    if (name == QLatin1String("TestMovieFN"))
        return &item.TestMovieFN;
    return &item.MyScript;
}

// Each part as written by lessonStartText, a minus sign allowed so that
// no value of the record is refused.
bool parseLessonStartText(const QString &text, TMyStartRecord &start)
{
    // A hyphen after a digit is the separator and a second one is a sign: 2026--3-01 reads as year
    // 2026, month -3, day 1. The milliseconds with their dot may be left out.
    static const QRegularExpression format(
        QStringLiteral(R"(^(-?\d+)-(-?\d+)-(-?\d+)T(-?\d+):(-?\d+):(-?\d+)(?:\.(-?\d+))?$)"));
    const QRegularExpressionMatch match = format.match(text);
    if (!match.hasMatch())
        return false;
    std::int32_t *parts[] = {&start.idtSLYear, &start.idtSLMonth, &start.idtSLDay, &start.idtSLHour,
                             &start.idtSLMin,  &start.idtSLSec,   &start.idtSLmSec};
    // Parts are stored as they are read, so on failure start may be partly overwritten and the
    // caller has to discard it. Only the size is checked, not the calendar: month 13 is accepted.
    for (int i = 0; i < 7; ++i) {
        const QString part = match.captured(i + 1);
        // Only the milliseconds can be empty here, since the other parts need a digit to match;
        // they then count as 0.
        bool ok = part.isEmpty();
        const qlonglong value = ok ? 0 : part.toLongLong(&ok);
        // toLongLong already fails beyond 64 bits; the comparison refuses what fits there but not
        // in 32 bits, such as 3000000000.
        if (!ok || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            return false;
        *parts[i] = std::int32_t(value);
    }
    return true;
}

} // namespace

QString lessonStartText(const TMyStartRecord &start)
{
    // A sign goes before the zeros that pad a part, not between them.
    const auto part = [](std::int32_t value, int width) {
        // Widened to 64 bits first, because the absolute value of the smallest 32-bit integer does
        // not fit in 32 bits. The width is a minimum: with width 4, -5 becomes -0005 and 12345
        // stays whole.
        const QString digits = QString::number(std::abs(qint64(value))).rightJustified(width, QLatin1Char('0'));
        return value < 0 ? QLatin1Char('-') + digits : digits;
    };
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(part(start.idtSLYear, 4), part(start.idtSLMonth, 2), part(start.idtSLDay, 2), part(start.idtSLHour, 2),
             part(start.idtSLMin, 2), part(start.idtSLSec, 2), part(start.idtSLmSec, 3));
}

QJsonObject inputsRecordJson(const InputsRecord &record)
{
    const ShowModalArgs &r = record.item;
    const TMyStartRecord &sr = record.start;
    QJsonObject json{
        {"ID", r.ID},
        {"MyTestType", r.MyTestType},
        {"Text", r.Text},
        {"TestImageFN", r.TestImageFN},
        {"TestSoundFN", r.TestSoundFN},
        {"TestMovieFN", r.TestMovieFN},
        {"AnswersType", r.AnswersType},
        {"WeightTest", r.WeightTest},
        {"SecondsTO", r.SecondsTO},
        {"MyScript", r.MyScript},
        {"iidw1", r.iidw1},
        {"iidw2", r.iidw2},
        {"iCurSecForTO", sr.iCurSecForTO},
        {"myLessonType", sr.myLessonType},
        {"lessonStart", lessonStartText(sr)},
    };
    // Left out when unset, which the reader takes as unset again.
    if (record.lessonStartedBeforeCallMs)
        json.insert("lessonStartedBeforeCallMs", double(*record.lessonStartedBeforeCallMs));
    return json;
}

// Accepts a single object or an array of runs, of which only the first is read. The error pointer
// must not be null, since it is written on failure without a check.
std::optional<InputsRecord> inputsRecordFromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        *error = QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    QJsonObject object;
    if (document.isArray()) {
        if (document.array().isEmpty() || !document.array().first().isObject()) {
            *error = QStringLiteral("an array of runs is expected to start with an object");
            return std::nullopt;
        }
        object = document.array().first().toObject();
    } else {
        object = document.object();
    }
    // The fields may sit in an inputs object or directly in the outer one. An inputs value that is
    // no object is ignored, and the fields are then looked for outside it.
    if (object.value(QLatin1String("inputs")).isObject())
        object = object.value(QLatin1String("inputs")).toObject();

    InputsRecord record;
    for (const char *name : kIntegerFields) {
        const QJsonValue value = object.value(QLatin1String(name));
        // JSON numbers arrive as doubles, so whole numbers and range are checked before the cast,
        // which is undefined for values out of range. 3.0 passes as 3, while 2.5 is refused.
        const double number = value.toDouble();
        if (!value.isDouble() || number != std::floor(number) || number < std::numeric_limits<std::int32_t>::min()
            || number > std::numeric_limits<std::int32_t>::max()) {
            *error = value.isUndefined() ? QStringLiteral("\"%1\" is missing").arg(QLatin1String(name))
                                         : QStringLiteral("\"%1\" is not a 32-bit integer").arg(QLatin1String(name));
            return std::nullopt;
        }
        *integerField(record, QLatin1StringView(name)) = std::int32_t(number);
    }
    for (const char *name : kTextFields) {
        const QJsonValue value = object.value(QLatin1String(name));
        // The key has to be there, but an empty string is a valid value.
        if (!value.isString()) {
            *error = value.isUndefined() ? QStringLiteral("\"%1\" is missing").arg(QLatin1String(name))
                                         : QStringLiteral("\"%1\" is not a string").arg(QLatin1String(name));
            return std::nullopt;
        }
        *textField(record, QLatin1StringView(name)) = value.toString();
    }
    const QJsonValue start = object.value(QLatin1String("lessonStart"));
    if (!start.isString() || !parseLessonStartText(start.toString(), record.start)) {
        *error = start.isUndefined() ? QStringLiteral("\"lessonStart\" is missing")
                                     : QStringLiteral("\"lessonStart\" is not YYYY-MM-DDTHH:MM:SS.mmm");
        return std::nullopt;
    }
    // Records made before it existed hold the start alone.
    const QJsonValue before = object.value(QLatin1String("lessonStartedBeforeCallMs"));
    // Only a missing key counts as not recorded; a JSON null is present and is refused below.
    if (!before.isUndefined()) {
        // A lesson limit is at most 2^31 s: anything longer is no lesson.
        constexpr double kLongest = 1000.0 * std::numeric_limits<std::int32_t>::max();
        const double ms = before.toDouble();
        // The limit applies to the absolute value, so negative times pass as well: -250 is
        // accepted. At most 2147483647000 either way, the number is exact as a double and fits
        // qint64.
        if (!before.isDouble() || ms != std::floor(ms) || std::abs(ms) > kLongest) {
            *error = QStringLiteral("\"lessonStartedBeforeCallMs\" is not a whole number of milliseconds");
            return std::nullopt;
        }
        record.lessonStartedBeforeCallMs = qint64(ms);
    }
    return record;
}
