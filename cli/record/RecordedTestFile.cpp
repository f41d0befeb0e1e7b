/*
 * Builds the TOML text of one recorded case. recordedTestFile collects the inputs first, then puts
 * the file together in the order TOML needs: a key belongs to the last table header above it, so
 * module must come before [inputs], and name, steps and expect after [[case]]. Inputs are compared
 * with a default-constructed RunInputs and left out when equal, apart from text. Strings go
 * through basicString, or through tomlString where quotes inside them are common.
 */
#include "RecordedTestFile.h"

#include <algorithm>

namespace {

// A literal TOML string has no escapes, so an apostrophe or a control character, newline and tab
// included, rules it out. Surrogates do too, as only basicString sorts whole pairs from lone
// halves.
bool needsEscapes(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\'' || c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate();
    });
}

// Works through the UTF-16 units one by one. For example a"b becomes "a\"b", with the outer quotes
// part of the result.
QString basicString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Both halves are copied in one step; the extra ++i keeps the low half from being met
            // alone and replaced in the next round.
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate()) {
            // TOML holds Unicode scalar values only: a lone half is replaced.
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out + u'"';
}

// The zero padding carries meaning in the last field: 50 milliseconds must read ".050", since
// ".50" would be half a second.
QString lessonStartText(const LessonStart &s)
{
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(s.year, 4, 10, QLatin1Char('0'))
        .arg(s.month, 2, 10, QLatin1Char('0'))
        .arg(s.day, 2, 10, QLatin1Char('0'))
        .arg(s.hour, 2, 10, QLatin1Char('0'))
        .arg(s.minute, 2, 10, QLatin1Char('0'))
        .arg(s.second, 2, 10, QLatin1Char('0'))
        .arg(s.millisecond, 3, 10, QLatin1Char('0'));
}

// The code page's number again from iconv's name.
QString codePageNumber(const QByteArray &codePage)
{
    // UTF-8 has no number in its name and is mapped by hand. Any other name loses its first two
    // characters, so "CP1251" gives "1251".
    if (codePage == "UTF-8")
        return QStringLiteral("65001");
    return QString::fromLatin1(codePage.mid(2));
}

// TOML allows the comma after the last item, so no item needs special treatment, and an empty list
// still gives a valid empty array.
QString array(const char *key, const QStringList &items)
{
    QString out = QLatin1String(key) + QStringLiteral(" = [\n");
    for (const QString &item : items)
        out += QStringLiteral("    %1,\n").arg(tomlString(item));
    return out + QStringLiteral("]\n");
}

} // namespace

QString tomlString(const QString &text)
{
    return needsEscapes(text) ? basicString(text) : QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString recordedTestFile(const RecordedCase &recorded)
{
    const RunInputs design;
    const RunInputs &in = recorded.inputs;
    QString inputs;
    const auto text = [&](const char *key, const QString &value, const QString &designValue) {
        // The text is written even when it equals the design value; other strings are dropped
        // then.
        if (value != designValue || qstrcmp(key, "text") == 0)
            inputs += QStringLiteral("%1 = %2\n").arg(QLatin1String(key), basicString(value));
    };
    const auto number = [&](const char *key, std::int32_t value, std::int32_t designValue) {
        if (value != designValue)
            inputs += QStringLiteral("%1 = %2\n").arg(QLatin1String(key)).arg(value);
    };
    number("id", in.ID, design.ID);
    number("test-type", in.MyTestType, design.MyTestType);
    text("text", in.Text, design.Text);
    text("image", in.TestImageFN, design.TestImageFN);
    text("sound", in.TestSoundFN, design.TestSoundFN);
    text("movie", in.TestMovieFN, design.TestMovieFN);
    number("answers-type", in.AnswersType, design.AnswersType);
    number("weight", in.WeightTest, design.WeightTest);
    number("seconds", in.SecondsTO, design.SecondsTO);
    text("script", in.MyScript, design.MyScript);
    // The code page goes in as a bare number, while the lesson start below is a quoted string and
    // not a TOML date.
    if (!recorded.codePage.isEmpty())
        inputs += QStringLiteral("code-page = %1\n").arg(codePageNumber(recorded.codePage));
    number("lesson-seconds", in.iCurSecForTO, design.iCurSecForTO);
    number("lesson-type", in.myLessonType, design.myLessonType);
    if (recorded.lessonStart)
        inputs += QStringLiteral("lesson-start = %1\n").arg(basicString(lessonStartText(*recorded.lessonStart)));

    QString out = QStringLiteral("# Recorded by itembench record: what a person did in the item window, and\n"
                                 "# what the module then reported. Paths are relative to this file.\n");
    // Each note must be a single line: anything after a line break would lack the "#" and be read
    // as TOML.
    for (const QString &note : recorded.notes)
        out += QStringLiteral("# %1\n").arg(note);
    out += QStringLiteral("module = %1\n\n[inputs]\n").arg(basicString(recorded.module));
    out += inputs;
    out += QStringLiteral("\n[[case]]\nname = %1\n").arg(basicString(recorded.name));
    out += array("steps", recorded.steps);
    out += array("expect", recorded.expectations);
    return out;
}
