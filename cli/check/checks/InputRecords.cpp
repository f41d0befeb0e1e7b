/*
 * Makes the records a module is tried with and tells how one record differs from another. A single
 * table of fields, each with an accessor into the record, drives the edge cases, the random draws,
 * the comparison and the putting back of single fields. The date and time of the lesson start
 * stand outside the table and are treated as one further field, always after the others. Text for
 * MyScript goes through the system's code page first, so that a record holds what the module will
 * really get.
 */
#include "InputRecords.h"

#include "ModuleText.h"

#include "AnsiCodePage.h"
#include "RunInputs.h"

#include <QDate>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// A host reads at most 64 K units of a returned text, terminator included:
// the longest input is one unit less, so that a module echoing it whole is
// still within bounds.
constexpr int kLongestText = 65535;
// The whole path in UTF-16 units: users put one slash before 4095 letters.
constexpr int kLongPath = 4096;

// Exactly one of the two accessors is set, and the code tells integers from texts by that. An
// accessor returns a pointer into the record it is given, so the same one serves for reading and
// writing.
struct Field {
    const char *name;
    std::int32_t *(*integer)(InputsRecord &); // null for a text
    QString *(*text)(InputsRecord &);         // null for an integer
};

// The order matters: edge cases are numbered by it and random draws are made in it, so adding or
// moving a row changes which record a seed and index give. "Text", "MyScript" and "myLessonType"
// are also compared by name further down; a row renamed here alone would fall into the general
// branch for its kind.
const Field kFields[] = {
    {"ID", [](InputsRecord &r) { return &r.item.ID; }, nullptr},
    {"MyTestType", [](InputsRecord &r) { return &r.item.MyTestType; }, nullptr},
    {"Text", nullptr, [](InputsRecord &r) { return &r.item.Text; }},
    {"TestImageFN", nullptr, [](InputsRecord &r) { return &r.item.TestImageFN; }},
    {"TestSoundFN", nullptr, [](InputsRecord &r) { return &r.item.TestSoundFN; }},
    {"TestMovieFN", nullptr, [](InputsRecord &r) { return &r.item.TestMovieFN; }},
    {"AnswersType", [](InputsRecord &r) { return &r.item.AnswersType; }, nullptr},
    {"WeightTest", [](InputsRecord &r) { return &r.item.WeightTest; }, nullptr},
    {"SecondsTO", [](InputsRecord &r) { return &r.item.SecondsTO; }, nullptr},
    {"MyScript", nullptr, [](InputsRecord &r) { return &r.item.MyScript; }},
    {"iidw1", [](InputsRecord &r) { return &r.item.iidw1; }, nullptr},
    {"iidw2", [](InputsRecord &r) { return &r.item.iidw2; }, nullptr},
    {"iCurSecForTO", [](InputsRecord &r) { return &r.start.iCurSecForTO; }, nullptr},
    {"myLessonType", [](InputsRecord &r) { return &r.start.myLessonType; }, nullptr},
};
// InputsCheck.cpp compares a case's field with this same word, so the two must change together.
const QString kLessonStart = QStringLiteral("lessonStart");

// What the system's code page can carry of a text, as the module gets it.
QString inCodePage(const QString &text)
{
    return AnsiCodePage::toWide(AnsiCodePage::fromWide(text));
}

// Leaves out iCurSecForTO and myLessonType, which live in the same struct but have rows in the
// table; comparing them here too would report one difference twice.
bool sameStart(const TMyStartRecord &a, const TMyStartRecord &b)
{
    return a.idtSLYear == b.idtSLYear && a.idtSLMonth == b.idtSLMonth && a.idtSLDay == b.idtSLDay
        && a.idtSLHour == b.idtSLHour && a.idtSLMin == b.idtSLMin && a.idtSLSec == b.idtSLSec
        && a.idtSLmSec == b.idtSLmSec;
}

// Sets the seven date and time parts and leaves iCurSecForTO and myLessonType alone, which
// withFieldOf and randomRecord rely on. Nothing is checked, as impossible dates are wanted.
void setStart(TMyStartRecord &start, std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
              std::int32_t minute, std::int32_t second, std::int32_t ms)
{
    start.idtSLYear = year;
    start.idtSLMonth = month;
    start.idtSLDay = day;
    start.idtSLHour = hour;
    start.idtSLMin = minute;
    start.idtSLSec = second;
    start.idtSLmSec = ms;
}

// SplitMix64: small, and the same numbers on every platform and library,
// which the distributions of <random> do not promise.
class Draw {
public:
    explicit Draw(std::uint64_t seed)
        : state_(seed)
    {
    }
    std::uint64_t next()
    {
        // The step is odd, so the state passes through all 2^64 values before it repeats. Unsigned
        // arithmetic makes the wrap-around well defined.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // low..high, both included
    std::int64_t between(std::int64_t low, std::int64_t high)
    {
        // Needs low <= high: with high = low - 1 the span would be 0 and the remainder a division
        // by zero. The 64-bit types let the span of kMin..kMax, 4294967296, be computed without
        // overflow.
        return low + std::int64_t(next() % std::uint64_t(high - low + 1));
    }
    // Uses up one draw whatever the outcome; percent(40) is true for the numbers 1 to 40 of 100.
    bool percent(int chance) { return between(1, 100) <= chance; }
    template <typename T, std::size_t N>
    const T &pick(const T (&values)[N])
    {
        return values[between(0, N - 1)];
    }

private:
    std::uint64_t state_;
};

const char16_t *const kPieces[] = {
    u"a", u"Z", u"7", u" ", u".", u"\"", u"'", u"\\", u"%s", u"&amp;", u"<b>",
    u"я", u"Ё", u"щ",                      // Cyrillic
    u"\U0001F600", u"\U00010348", u"\U0001D11E", // astral: surrogate pairs
    u"\u05E9\u05DC\u05D5\u05DD", u"\u0645\u0631\u062D\u0628\u0627", u"\u200F", // right-to-left
    u"\u0301", u"\u0308", u"e\u0301",      // combining marks
    u"\u4E2D", u"\uFF21",                  // CJK, full width
    u"\u0001", u"\t", u"\n", u"\r", u"\u001B", u"\u007F", u"\u0085", // control characters
    u"\uFEFF", u"\uFFFD", u"\uFFFF",
};

QString randomText(Draw &draw)
{
    int length = 0;
    // Picks the size class first, or nearly all texts would be huge: 15 in 100 have up to 2 units,
    // 50 have 3 to 64, 30 have up to 2000 and 5 go up to the limit.
    const int kind = int(draw.between(1, 100));
    if (kind <= 15)
        length = int(draw.between(0, 2));
    else if (kind <= 65)
        length = int(draw.between(3, 64));
    else if (kind <= 95)
        length = int(draw.between(65, 2000));
    else
        length = int(draw.between(2001, kLongestText));
    QString text;
    text.reserve(length + 2);
    // Long texts repeat a short random run, which is as telling and cheaper.
    const int distinct = std::min(length, 64);
    // Pieces differ in length, so the last one may overshoot: 62 units plus the five of "&amp;"
    // make 67, which the truncation cuts back to 64.
    while (text.size() < distinct)
        text += QString::fromUtf16(draw.pick(kPieces));
    text.truncate(distinct);
    // Doubles the text on each pass and copies just the rest on the last: for a length of 200 it
    // grows from 64 to 128 to 200.
    if (distinct > 0)
        while (text.size() < length)
            text += text.left(std::min<qsizetype>(text.size(), length - text.size()));
    // Pairs cut by the truncations above are no lone surrogates anybody
    // asked for; one is put in on purpose now and then.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QLatin1Char('x');
    }
    // Overwrites a unit instead of inserting one, so the text cannot grow past kLongestText.
    if (!text.isEmpty() && draw.percent(5))
        text[qsizetype(draw.between(0, text.size() - 1))] = QChar(char16_t(draw.percent(50) ? 0xD800 : 0xDC00));
    return text;
}

QString randomFileName(Draw &draw)
{
    // One of six shapes: no name, a relative one, a missing folder, a path with spaces and
    // Cyrillic, a 4096-unit path, or any random text at all, which may be as long as kLongestText.
    switch (draw.between(0, 5)) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("media/") + randomText(draw).left(40) + QStringLiteral(".png");
    case 2:
        return QStringLiteral("/nonexistent/itembench/") + randomText(draw).left(200);
    case 3:
        return QStringLiteral("/tmp/item bench/ф айл ") + QString::number(draw.between(0, 999)) + QStringLiteral(".wav");
    case 4:
        return QStringLiteral("/") + QString(kLongPath - 1, QLatin1Char('d'));
    default:
        return randomText(draw);
    }
}

std::int32_t randomInteger(Draw &draw)
{
    const std::int32_t edges[] = {0, -1, 1, kMin, kMax, kMin + 1, kMax - 1};
    // A quarter are edge values, half lie in -100..1000, and the rest come from the full range,
    // where small numbers would hardly ever turn up.
    const int kind = int(draw.between(1, 100));
    if (kind <= 25)
        return draw.pick(edges);
    if (kind <= 75)
        return std::int32_t(draw.between(-100, 1000));
    return std::int32_t(draw.between(kMin, kMax));
}

} // namespace

InputsRecord baselineRecord(const TMyStartRecord &lessonStart)
{
    const RunInputs design;
    InputsRecord record;
    ShowModalArgs &item = record.item;
    item.ID = design.ID;
    item.MyTestType = design.MyTestType;
    item.Text = design.Text;
    item.TestImageFN = design.TestImageFN;
    item.TestSoundFN = design.TestSoundFN;
    item.TestMovieFN = design.TestMovieFN;
    item.AnswersType = design.AnswersType;
    item.WeightTest = design.WeightTest;
    item.SecondsTO = design.SecondsTO;
    item.MyScript = inCodePage(design.MyScript);
    // The whole start is copied first and two of its members are then replaced by the design
    // values; the other way round the copy would overwrite them.
    record.start = lessonStart;
    record.start.iCurSecForTO = design.iCurSecForTO;
    record.start.myLessonType = design.myLessonType;
    return record;
}

std::vector<InputCase> edgeCases(const InputsRecord &baseline)
{
    std::vector<InputCase> cases;
    // Every case begins from a new copy of the baseline, so changes do not add up from case to
    // case. The change is applied before add returns, which is why the callers' lambdas may
    // capture loop variables by reference.
    const auto add = [&](const Field &field, const QString &what, auto change) {
        InputCase c{QLatin1String(field.name), what, baseline};
        change(c.record);
        cases.push_back(std::move(c));
    };
    const struct {
        const char *what;
        QString value;
    } texts[] = {
        {"empty", QString()},
        {"one character", QStringLiteral("я")},
        {"65535 characters", QString(kLongestText, QChar(u'я'))},
        {"astral characters (surrogate pairs)", QStringLiteral("\U0001F600 \U00010348\U0001D11E")},
        {"right-to-left text", QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 123")},
        {"combining marks", QStringLiteral("e\u0301\u0308 \u0415\u0308\u0301\u0301\u0301")},
        {"a lone surrogate", QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b")},
        {"control characters", QStringLiteral("\u0001\u0007\t\n\r\u001B\u007F\u0085")},
    };
    const struct {
        const char *what;
        QString value;
    } fileNames[] = {
        {"empty", QString()},
        {"relative", QStringLiteral("media/item.png")},
        {"with spaces", QStringLiteral("/tmp/item bench/файл с пробелами 1.png")},
        {"non-existent", QStringLiteral("/nonexistent/itembench/none.png")},
        {"4 K long", QStringLiteral("/") + QString(kLongPath - 1, QLatin1Char('d'))},
    };
    const struct {
        const char *what;
        std::int32_t value;
    } numbers[] = {{"0", 0}, {"-1", -1}, {"INT32_MIN", kMin}, {"INT32_MAX", kMax}};

    for (const Field &field : kFields) {
        const QString name = QLatin1String(field.name);
        if (name == QLatin1String("Text")) {
            for (const auto &t : texts)
                add(field, QLatin1String(t.what), [&](InputsRecord &r) { *field.text(r) = t.value; });
        } else if (name == QLatin1String("MyScript")) {
            // Only what the code page holds reaches the module.
            for (const auto &t : texts) {
                const QString value = inCodePage(t.value);
                // A text the code page alters is left out, since its description would no longer
                // be true. The 65535-unit one stays as long as its length survives, even with
                // other characters in it, because length is its point.
                if (value == t.value || t.value.isEmpty() || value.size() == kLongestText)
                    add(field, QLatin1String(t.what), [&](InputsRecord &r) { *field.text(r) = value; });
            }
        } else if (field.text) {
            for (const auto &f : fileNames)
                add(field, QLatin1String(f.what), [&](InputsRecord &r) { *field.text(r) = f.value; });
        } else {
            for (const auto &n : numbers)
                add(field, QLatin1String(n.what), [&](InputsRecord &r) { *field.integer(r) = n.value; });
        }
        // Comes on top of the four general numbers, so this field gets eight cases.
        if (name == QLatin1String("myLessonType")) {
            for (std::int32_t type : {1, 2, 3, 4})
                add(field, QString::number(type), [&](InputsRecord &r) { *field.integer(r) = type; });
        }
    }
    // The parts are in the order of setStart's parameters, year down to millisecond. The last two
    // rows are dates that do not exist.
    const struct {
        const char *what;
        std::int32_t parts[7];
    } starts[] = {
        {"29 February of a leap year", {2024, 2, 29, 10, 30, 0, 0}},
        {"the last millisecond of a year", {2025, 12, 31, 23, 59, 59, 999}},
        {"year 1", {1, 1, 1, 0, 0, 0, 0}},
        {"year 9999", {9999, 12, 31, 23, 59, 59, 999}},
        {"month 13", {2025, 13, 1, 10, 30, 0, 0}},
        {"day 0", {2025, 1, 0, 10, 30, 0, 0}},
    };
    for (const auto &s : starts) {
        InputCase c{kLessonStart, QLatin1String(s.what), baseline};
        const std::int32_t *p = s.parts;
        setStart(c.record.start, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
        cases.push_back(std::move(c));
    }
    return cases;
}

InputsRecord randomRecord(std::uint64_t seed, int index, const InputsRecord &baseline)
{
    // Multiplying by an odd number is one-to-one modulo 2^64, so different indexes of a seed start
    // from different states. A record can thus be drawn by its index without drawing those before
    // it.
    Draw draw(seed ^ (std::uint64_t(index) * 0xD1B54A32D192ED03ull));
    InputsRecord record = baseline;
    for (const Field &field : kFields) {
        // About 60 in 100 fields are drawn anew, some 8 of the 14 in a record; the rest keep their
        // baseline value.
        if (draw.percent(40))
            continue;
        const QString name = QLatin1String(field.name);
        // Three quarters of the records keep a lesson type of 0 to 3, so that extreme types do not
        // dominate the run.
        if (name == QLatin1String("myLessonType"))
            *field.integer(record) = draw.percent(75) ? std::int32_t(draw.between(0, 3)) : randomInteger(draw);
        else if (field.integer)
            *field.integer(record) = randomInteger(draw);
        else if (name == QLatin1String("Text"))
            *field.text(record) = randomText(draw);
        else if (name == QLatin1String("MyScript"))
            *field.text(record) = inCodePage(randomText(draw));
        else
            *field.text(record) = randomFileName(draw);
    }
    if (draw.percent(60)) {
        const std::int32_t year = draw.percent(80) ? std::int32_t(draw.between(1990, 2100)) : std::int32_t(draw.between(1, 9999));
        std::int32_t month = std::int32_t(draw.between(1, 12));
        // The month is still a real one here and must be: for an invalid date daysInMonth gives 0,
        // and between(1, 0) would divide by zero. The month and day are therefore spoilt only
        // afterwards.
        std::int32_t day = std::int32_t(draw.between(1, QDate(year, month, 1).daysInMonth()));
        if (draw.percent(10))
            month = draw.percent(50) ? 0 : 13;
        // Half of these days are 0 and half are 29 to 32, so some are still valid: 30 fits April
        // but not February, while 32 fits no month.
        if (draw.percent(10))
            day = std::int32_t(draw.between(0, 1) ? 0 : draw.between(29, 32));
        setStart(record.start, year, month, day, std::int32_t(draw.between(0, 23)), std::int32_t(draw.between(0, 59)),
                 std::int32_t(draw.between(0, 59)), std::int32_t(draw.between(0, 999)));
    }
    return record;
}

QStringList recordFieldNames()
{
    QStringList names;
    for (const Field &field : kFields)
        names << QLatin1String(field.name);
    names << kLessonStart;
    return names;
}

QStringList differingFields(const InputsRecord &record, const InputsRecord &baseline)
{
    // Copies, because the accessors take a record that can be changed.
    InputsRecord a = record;
    InputsRecord b = baseline;
    QStringList parts;
    for (const Field &field : kFields) {
        const QString name = QLatin1String(field.name);
        // The form "name = value" is relied on: describedField in InputsCheck.cpp finds a part by
        // its name and cuts off the name and three characters more. For texts, both strings go
        // into one arg call, so that a "%1" inside the value is not taken for a placeholder.
        if (field.integer && *field.integer(a) != *field.integer(b))
            parts << QStringLiteral("%1 = %2").arg(name).arg(*field.integer(a));
        else if (field.text && *field.text(a) != *field.text(b))
            parts << QStringLiteral("%1 = %2").arg(name, describeValue(*field.text(a)));
    }
    // All seven parts are reported as one difference, even if only the millisecond has changed.
    if (!sameStart(a.start, b.start))
        parts << QStringLiteral("%1 = %2").arg(kLessonStart, lessonStartText(a.start));
    return parts;
}

InputsRecord withFieldOf(const InputsRecord &record, const QString &field, const InputsRecord &baseline)
{
    InputsRecord result = record;
    InputsRecord from = baseline;
    // The start goes back as a whole; putting back single parts could make a date that neither
    // record had, such as 31 February.
    if (field == kLessonStart) {
        const TMyStartRecord &s = from.start;
        setStart(result.start, s.idtSLYear, s.idtSLMonth, s.idtSLDay, s.idtSLHour, s.idtSLMin, s.idtSLSec, s.idtSLmSec);
        return result;
    }
    // A name that is not in the table matches nothing, and the record comes back unchanged.
    for (const Field &f : kFields) {
        if (field != QLatin1String(f.name))
            continue;
        if (f.integer)
            *f.integer(result) = *f.integer(from);
        else
            *f.text(result) = *f.text(from);
    }
    return result;
}

QString describeValue(const QString &text)
{
    constexpr int kShown = 24;
    // The cut counts units and may split a surrogate pair at the 24th; the half left over is then
    // escaped like any lone surrogate.
    const QString head = text.left(kShown);
    QString shown;
    for (qsizetype i = 0; i < head.size(); ++i) {
        const QChar unit = head.at(i);
        const char16_t u = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < head.size() && head.at(i + 1).isLowSurrogate()) {
            shown += unit;
            shown += head.at(++i);
        } else if (u == u'"' || u == u'\\') {
            // Quotes and backslashes are escaped as well, so that a backslash from the text cannot
            // be mistaken for the start of an escape.
            shown += QLatin1Char('\\') + unit;
        } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || unit.isSurrogate()) {
            shown += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        } else {
            shown += unit;
        }
    }
    if (text.size() <= kShown)
        return QLatin1Char('"') + shown + QLatin1Char('"');
    // The length is that of the full text in units, not of the part shown. The text goes in last,
    // so a "%1" or "%2" in it stays as it is.
    return QStringLiteral("%1 units \"%2...\"").arg(text.size()).arg(shown);
}

bool hasLoneSurrogate(const QString &text)
{
    // Asks whether there is a position, not what it is, so a lone surrogate at index 0 counts too.
    return loneSurrogateAt(text).has_value();
}
