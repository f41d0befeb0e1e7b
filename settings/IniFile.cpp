/*
 * Parses INI text into a list of sections, each with its list of entries, and turns that list back
 * into text. Text lookups, integer lookups and writes share one linear search, findEntry, so they
 * agree on which entry a name means. Values are held without their surrounding quotes; encodeValue
 * adds quotes on the way out only where parse would otherwise change the value. Numbers are kept
 * as text and parsed at each read.
 */
#include "IniFile.h"

#include <QStringView>

#include <algorithm>

namespace {

const QByteArray kUtf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool hasSurroundingQuotes(QStringView text)
{
    // The length test keeps a lone quote, which is both first and last character, from counting as
    // a pair.
    return text.size() >= 2 && isQuote(text.front()) && text.front() == text.back();
}

// The reader trims spaces and then drops one pair of surrounding quotes, so
// a text that would lose either is wrapped in double quotes to survive.
QString encodeValue(const QString &value)
{
    if (value.isEmpty())
        return value;
    // A value "a" that has quotes of its own is written as ""a"", and parse takes off only the
    // outer pair. Quotes inside a value need no escape, because the reader looks only at the two
    // ends.
    if (value.front().isSpace() || value.back().isSpace() || hasSurroundingQuotes(value))
        return u'"' + value + u'"';
    return value;
}

QString withoutLineBreaks(QString value)
{
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// Cuts to kMaxValueLength UTF-16 units, never through a surrogate pair.
QString limitedLength(const QString &value)
{
    if (value.size() <= IniFile::kMaxValueLength)
        return value;
    qsizetype length = IniFile::kMaxValueLength;
    // When the last unit kept is the first half of a pair, it is dropped too, and the result has
    // 2046 units.
    if (value.at(length - 1).isHighSurrogate())
        --length;
    return value.left(length);
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<std::int32_t> parseHexPattern(QStringView digits)
{
    // Eight digits fill the 32 bits exactly, so the multiplication below never pushes a bit out.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t bits = 0;
    for (QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        bits = bits * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(bits); // "0xFFFFFFFF" is -1
}

std::optional<std::int32_t> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (QChar c : text) {
        // Only ASCII digits: QChar::isDigit() would accept other scripts too.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // Testing after each digit keeps magnitude within 32-bit range before the next
        // multiplication, so the 64-bit value cannot overflow however many digits follow.
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> parseInteger(QStringView text)
{
    // A sign before the prefix is not taken as hex: "-0x10" goes to parseDecimal and fails at the
    // x, as does a bare "0x".
    if (text.size() > 2 && text.front() == u'0' && (text.at(1) == u'x' || text.at(1) == u'X'))
        return parseHexPattern(text.mid(2));
    return parseDecimal(text);
}

} // namespace

IniFile IniFile::parse(const QByteArray &bytes)
{
    QByteArrayView content(bytes);
    if (content.startsWith(kUtf8ByteOrderMark))
        content = content.sliced(kUtf8ByteOrderMark.size());

    IniFile ini;
    Section *current = nullptr; // entries before any header have no home
    const QString text = QString::fromUtf8(content);
    // The lines are views into text, so names, keys and values are copied with toString() before
    // they are stored.
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed(); // also drops the '\r' of CRLF
        // A semicolon starts a comment only at the beginning of a line; in "a=1 ; x" it stays part
        // of the value.
        if (line.isEmpty() || line.front() == u';')
            continue;

        if (line.front() == u'[') {
            // The first closing bracket ends the name, and whatever follows it on the line is
            // ignored.
            const qsizetype close = line.indexOf(u']');
            if (close < 0)
                continue; // an unfinished header names nothing
            ini.m_sections.append(Section{line.mid(1, close - 1).trimmed().toString(), {}});
            // Appending can move the sections in memory, so the pointer is taken anew after each
            // append.
            current = &ini.m_sections.back();
            continue;
        }

        // The first equals sign divides the line: "a=b=c" is key a with value b=c.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || !current)
            continue;
        const QStringView key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        QStringView value = line.mid(equals + 1).trimmed();
        // Trimming comes before unquoting, so spaces inside the quotes survive.
        if (hasSurroundingQuotes(value))
            value = value.mid(1, value.size() - 2);
        current->entries.append(Entry{key.toString(), value.toString()});
    }
    return ini;
}

QByteArray IniFile::serialize() const
{
    QString text;
    for (const Section &section : m_sections) {
        if (!text.isEmpty())
            text += u'\n';
        text += u'[';
        text += section.name;
        text += QLatin1StringView("]\n");
        for (const Entry &entry : section.entries) {
            text += entry.key;
            text += u'=';
            text += encodeValue(entry.value);
            text += u'\n';
        }
    }
    return text.toUtf8();
}

const IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key) const
{
    for (const Section &candidate : m_sections) {
        if (!sameName(candidate.name, section))
            continue;
        for (const Entry &entry : candidate.entries) {
            if (sameName(entry.key, key))
                return &entry;
        }
    }
    return nullptr;
}

IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key)
{
    return const_cast<Entry *>(std::as_const(*this).findEntry(section, key));
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    if (const Entry *entry = findEntry(section, key))
        return limitedLength(entry->value);
    return std::nullopt;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

std::int32_t IniFile::readInteger(const QString &section, const QString &key, std::int32_t defaultValue) const
{
    const Entry *entry = findEntry(section, key);
    if (!entry)
        return defaultValue;
    // The stored text is parsed whole, without the length cut that value() makes.
    return parseInteger(entry->value).value_or(defaultValue);
}

QList<std::pair<QString, QString>> IniFile::entryNames() const
{
    QList<std::pair<QString, QString>> names;
    for (const Section &section : m_sections) {
        // Entries hidden behind an earlier one of the same name are listed too, though value()
        // does not return them.
        for (const Entry &entry : section.entries)
            names.append({section.name, entry.key});
    }
    return names;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Done before storing, so that memory holds what a reload would give; a CRLF becomes two
    // spaces.
    const QString stored = withoutLineBreaks(value);
    // This is the entry that reads return. Later duplicates keep their old values.
    if (Entry *entry = findEntry(section, key)) {
        entry->value = stored;
        return;
    }
    // No section of this name holds the key, so it goes to the end of the first one that matches.
    for (Section &candidate : m_sections) {
        if (sameName(candidate.name, section)) {
            candidate.entries.append(Entry{key, stored});
            return;
        }
    }
    m_sections.append(Section{section, {Entry{key, stored}}});
}

void IniFile::writeInteger(const QString &section, const QString &key, std::int32_t value)
{
    writeString(section, key, QString::number(value));
}
