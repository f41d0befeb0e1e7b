// Fuzz target for the settings codec: any bytes as a settings file. Every
// entry is read as text and as integer, the file is written and read again
// with the same answers, and texts and integers taken from the input go
// through the writer and come back unchanged. A broken promise aborts.
#include "IniFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition, const char *promise)
{
    if (condition)
        return;
    std::fprintf(stderr, "settings codec broke its promise: %s\n", promise);
    std::abort();
}

// What the reader gives back for a text the writer was given: one line,
// cut to the longest text a reader hands out, never inside a surrogate pair.
QString readBackOf(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    if (text.size() > IniFile::kMaxValueLength) {
        qsizetype length = IniFile::kMaxValueLength;
        if (text.at(length - 1).isHighSurrogate())
            --length;
        text.truncate(length);
    }
    return text;
}

void readEveryEntry(const IniFile &ini)
{
    for (const auto &[section, key] : ini.entryNames()) {
        const std::optional<QString> value = ini.value(section, key);
        require(value.has_value(), "a listed entry has a value");
        require(value->size() <= IniFile::kMaxValueLength, "a value is cut to the longest text");
        require(ini.readString(section, key, QStringLiteral("<default>")) == *value,
                "readString gives the value of an existing entry");

        const std::int32_t a = ini.readInteger(section, key, 0);
        const std::int32_t b = ini.readInteger(section, key, 1);
        if (a != b)
            continue; // no integer: each default came back
        IniFile written;
        written.writeInteger(QStringLiteral("S"), QStringLiteral("K"), a);
        require(IniFile::parse(written.serialize()).readInteger(QStringLiteral("S"), QStringLiteral("K"), ~a) == a,
                "an integer read is written and read back the same");
    }
}

void writeAndReadAgain(const IniFile &ini)
{
    const QByteArray written = ini.serialize();
    const IniFile again = IniFile::parse(written);
    require(again.entryNames() == ini.entryNames(), "written and read again, the same entries in the same order");
    for (const auto &[section, key] : ini.entryNames()) {
        require(again.value(section, key) == ini.value(section, key), "written and read again, the same text");
        require(again.readInteger(section, key, 0) == ini.readInteger(section, key, 0)
                    && again.readInteger(section, key, 1) == ini.readInteger(section, key, 1),
                "written and read again, the same integer");
    }
    require(again.serialize() == written, "writing what was read back gives the same bytes");
}

// The input's lines as texts (and its bytes as integers) given to the
// writer under the names the input file uses and under fixed ones.
void writerRoundTrip(const IniFile &ini, const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    const QList<std::pair<QString, QString>> names = ini.entryNames();
    IniFile written;
    QList<std::pair<std::pair<QString, QString>, QString>> expected;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = QString::fromUtf8(lines.at(i));
        // Names as the file spells them, or fixed ones; a name written twice
        // keeps its last text.
        const std::pair<QString, QString> name =
            i < names.size() ? names.at(i) : std::pair{QStringLiteral("Line%1").arg(i), QStringLiteral("Text")};
        written.writeString(name.first, name.second, text);
        expected.append({name, readBackOf(text)});
    }
    // The integer goes last under a fixed name; the input may use that name
    // too, and then the integer is the text expected there.
    std::int32_t integer = 0;
    if (bytes.size() >= qsizetype(sizeof integer))
        std::memcpy(&integer, bytes.constData(), sizeof integer);
    const std::pair integerName{QStringLiteral("Integer"), QStringLiteral("Value")};
    written.writeInteger(integerName.first, integerName.second, integer);
    expected.append({integerName, QString::number(integer)});

    const IniFile read = IniFile::parse(written.serialize());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const auto &[name, text] = expected.at(i);
        bool overwritten = false;
        for (qsizetype later = i + 1; later < expected.size() && !overwritten; ++later) {
            const auto &laterName = expected.at(later).first;
            overwritten = laterName.first.compare(name.first, Qt::CaseInsensitive) == 0
                && laterName.second.compare(name.second, Qt::CaseInsensitive) == 0;
        }
        if (!overwritten)
            require(read.value(name.first, name.second) == text, "a text written is read back the same");
    }
    require(read.readInteger(integerName.first, integerName.second, ~integer) == integer,
            "an integer written is read back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const IniFile ini = IniFile::parse(bytes);
    readEveryEntry(ini);
    writeAndReadAgain(ini);
    writerRoundTrip(ini, bytes);
    return 0;
}
