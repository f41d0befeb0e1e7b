// The settings file codec: what it reads from Windows-style INI text and
// the exact text it writes.
#include "IniFile.h"

#include <QTest>

#include <limits>
#include <optional>

namespace {

// Differs from the texts in the rows, so a missing entry can't pass for an empty one.
const QString kDefaultText = QStringLiteral("<default>");

} // namespace

// Reading and writing are first held against literal bytes, then against each other in the round
// trips. The literal rows matter: a round trip alone would pass if writer and reader shared the
// same mistake.
class TestIniCodec : public QObject
{
    Q_OBJECT

private slots:
    void readsIntegers_data();
    void readsIntegers();
    void readsText_data();
    void readsText();

    void serializesInInsertionOrder();
    void serializesValueLine_data();
    void serializesValueLine();
    void textRoundTrips_data();
    void textRoundTrips();
    void integerRoundTrips_data();
    void integerRoundTrips();
};

void TestIniCodec::readsIntegers_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<int>("expected");

    // No line feed at the end, so the last line has to count without one.
    const QByteArray onlySpinEdit1("[SpinEdit1]\nValue=7");
    QTest::newRow("only entry present") << onlySpinEdit1 << "SpinEdit1" << "Value" << 0 << 7;
    QTest::newRow("section missing") << onlySpinEdit1 << "SpinEdit2" << "Value" << 0 << 0;
    QTest::newRow("key missing") << onlySpinEdit1 << "SpinEdit1" << "Text" << 0 << 0;
    // With 0 as the default, a missing entry looks like a stored zero; 55 shows that the caller's
    // own number comes back.
    QTest::newRow("missing gives the caller's default") << onlySpinEdit1 << "SpinEdit2" << "Value" << 55 << 55;
    QTest::newRow("empty file") << QByteArray() << "SpinEdit1" << "Value" << 0 << 0;

    // Wraps one value in a minimal file, so the rows below vary only in the text after the equals
    // sign.
    const auto row = [](const char *name, const QByteArray &value, int defaultValue, int expected) {
        QTest::newRow(name) << ("[S]\nV=" + value + "\n") << "S" << "V" << defaultValue << expected;
    };
    row("plus sign", "+7", 0, 7);
    row("minus sign", "-7", 0, -7);
    row("leading zeros", "007", 0, 7);
    row("spaces around", "   42   ", 0, 42);
    // The quotes come off before the number is read, as they do for text.
    row("double quoted", "\"42\"", 0, 42);
    row("single quoted", "'-5'", 0, -5);
    row("int32 max", "2147483647", 0, 2147483647);
    // The digits without the sign are 2147483648, one more than an int32 holds, so reading them as
    // a positive int32 and negating afterwards would lose this value.
    row("int32 min", "-2147483648", 0, std::numeric_limits<std::int32_t>::min());
    // Out of range means the default, neither the nearest limit nor a wrapped number: wrapping
    // would turn 2147483648 into -2147483648.
    row("above int32 max", "2147483648", 0, 0);
    row("below int32 min", "-2147483649", 0, 0);
    row("far out of range", "99999999999999999999", 0, 0);
    row("hex lower prefix", "0x10", 0, 16);
    row("hex upper prefix and digits", "0X1f", 0, 31);
    // Hex is taken as a 32-bit pattern, so eight digits may set the sign bit: 0xFFFFFFFF is -1,
    // and 0x80000000 is the minimum although the same amount in decimal is refused.
    row("hex all bits set", "0xFFFFFFFF", 0, -1);
    row("hex top bit only", "0x80000000", 0, std::numeric_limits<std::int32_t>::min());
    // Keeping only the low 32 bits would give 7; the whole value is refused instead.
    row("hex nine digits", "0x100000007", 0, 0);
    row("hex prefix alone", "0x", 0, 0);
    row("hex bad digit", "0x1g", 0, 0);
    // A sign belongs to decimal numbers only.
    row("signed hex", "-0x10", 0, 0);
    row("letters", "abc", 0, 0);
    row("letters with a default", "abc", 55, 55);
    row("empty value", "", 0, 0);
    // An entry that exists but holds no integer gives the default, just like a missing one.
    row("empty value with a default", "", 55, 55);
    // The whole value has to be a number; the leading 12 isn't taken from it.
    row("trailing letters", "12abc", 0, 0);
    row("sign alone", "-", 0, 0);
    row("space inside", "1 2", 0, 0);
    row("decimal point", "1.5", 0, 0);
    // Only 0 to 9 count as digits; a reader that asked Unicode for the digit's value would give 3.
    row("non-ASCII digits", "\xD9\xA3", 0, 0); // ARABIC-INDIC DIGIT THREE
}

void TestIniCodec::readsIntegers()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, defaultValue);
    QFETCH(int, expected);

    QCOMPARE(IniFile::parse(ini).readInteger(section, key, defaultValue), expected);
}

void TestIniCodec::readsText_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");

    // The carriage return belongs to the line end and must not stay on the value.
    const QByteArray crlf("[A]\r\nK=v\r\nL=w\r\n");
    QTest::newRow("CRLF first line") << crlf << "A" << "K" << true << "v";
    QTest::newRow("CRLF last line") << crlf << "A" << "L" << true << "w";
    // Left in place, the mark would stand before the bracket and the first section would not be
    // recognised.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[A]\nK=v") << "A" << "K" << true << "v";

    QTest::newRow("duplicate key, first wins") << QByteArray("[A]\nK=1\nK=2") << "A" << "K" << true << "1";
    // [A] and [a] are one section, since names ignore case. Its K is 1 from the first block, its L
    // is 3 from the last, and the K of [B] between them stays apart.
    const QByteArray twice("[A]\nK=1\n[B]\nK=b\n[a]\nK=2\nL=3\n");
    QTest::newRow("duplicate section, first entry wins") << twice << "A" << "K" << true << "1";
    QTest::newRow("duplicate section, later entry found") << twice << "A" << "L" << true << "3";
    QTest::newRow("other section untouched") << twice << "B" << "K" << true << "b";

    // For lines that do give an entry K: found is fixed to true and only the text varies.
    const auto row = [](const char *name, const QByteArray &line, const QString &expected) {
        QTest::newRow(name) << ("[S]\n" + line + "\n") << "S" << "K" << true << expected;
    };
    row("spaces around key and value", "   K   =   v w   ", QStringLiteral("v w"));
    // Trimming comes before the quotes are removed, so spaces inside the quotes are kept.
    row("double quotes keep spaces", "K=\"  padded  \"", QStringLiteral("  padded  "));
    row("single quotes removed", "K='x'", QStringLiteral("x"));
    row("quotes outside spaces", "K=  \"x\"  ", QStringLiteral("x"));
    row("only one pair removed", "K=\"\"x\"\"", QStringLiteral("\"x\""));
    row("unmatched quotes kept", "K=\"x'", QStringLiteral("\"x'"));
    row("opening quote only", "K=\"x", QStringLiteral("\"x"));
    // One character is both first and last here, so a pair needs at least two characters before
    // anything is removed.
    row("lone quote", "K=\"", QStringLiteral("\""));
    row("empty quotes", "K=\"\"", QString());
    row("empty value", "K=", QString());
    row("split at first equals sign", "K=a=b", QStringLiteral("a=b"));
    row("semicolon inside value", "K=a;b", QStringLiteral("a;b"));
    row("tab before key", "\tK=v", QStringLiteral("v"));
    row("Cyrillic value", "K=Привет, мир", QStringLiteral("Привет, мир"));
    // Lengths count UTF-16 units. 2047 is the longest text handed out, and 3000 is cut to it. In
    // the surrogate row, 2046 letters and one pair make 2048 units; a cut at 2047 would keep half
    // the pair, so 2046 remain.
    row("longest text kept", "K=" + QByteArray(2047, 'a'), QString(2047, u'a'));
    row("long text cut", "K=" + QByteArray(3000, 'a'), QString(2047, u'a'));
    // Cutting between the halves of a surrogate pair would leave broken UTF-16.
    row("cut keeps surrogate pairs whole", "K=" + QByteArray(2046, 'a') + "\xF0\x9F\x98\x80",
        QString(2046, u'a'));

    // A semicolon starts a comment even after leading spaces, and the entry behind it must not be
    // found.
    const QByteArray comments("[S]\n; K=1\n   ;L=2\nM=3\n");
    QTest::newRow("comment line") << comments << "S" << "K" << false << QString();
    QTest::newRow("indented comment line") << comments << "S" << "L" << false << QString();
    QTest::newRow("entry after comments") << comments << "S" << "M" << true << "3";

    // The K before any section is dropped, not filed under an empty section name. The garbage line
    // is skipped without ending [S], so L still belongs to it.
    const QByteArray noise("K=before\n[S]\ngarbage line\nL=v\n");
    QTest::newRow("entry before any section") << noise << "S" << "K" << false << QString();
    QTest::newRow("entry before any section, empty name") << noise << "" << "K" << false << QString();
    QTest::newRow("line without equals skipped") << noise << "S" << "L" << true << "v";
    QTest::newRow("line without equals is no key") << noise << "S" << "garbage line" << false << QString();

    QTest::newRow("section name trimmed") << QByteArray("[  Spaced Name  ]\nK=v") << "Spaced Name" << "K" << true
                                          << "v";
    QTest::newRow("names case-insensitive")
        << QByteArray("[SpinEdit1]\nValue=x") << "SPINEDIT1" << "value" << true << "x";
    // Ignoring case has to cover letters beyond ASCII.
    QTest::newRow("Cyrillic names case-insensitive")
        << QByteArray("[Раздел]\nКлюч=да") << "РАЗДЕЛ" << "ключ" << true << "да";
    QTest::newRow("missing key") << QByteArray("[S]\nK=v") << "S" << "Other" << false << QString();
}

void TestIniCodec::readsText()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, expected);

    const IniFile parsed = IniFile::parse(ini);
    const std::optional<QString> value = parsed.value(section, key);
    // Compared first, because a mismatch returns before the optional is dereferenced below.
    QCOMPARE(value.has_value(), found);
    if (found)
        QCOMPARE(*value, expected);
    // readString has to agree with value: the same text if found, the caller's default if not.
    QCOMPARE(parsed.readString(section, key, kDefaultText), found ? expected : kDefaultText);
}

void TestIniCodec::serializesInInsertionOrder()
{
    // Sections and keys are written out of alphabetical order, and Zeta is taken up again after
    // Alpha, so sorting or a second [Zeta] block would show.
    IniFile ini;
    ini.writeString(QStringLiteral("Zeta"), QStringLiteral("Text"), QStringLiteral("last letter"));
    ini.writeInteger(QStringLiteral("Alpha"), QStringLiteral("Value"), -12);
    ini.writeInteger(QStringLiteral("Zeta"), QStringLiteral("Count"), 3);
    // An existing key keeps its place and its spelling; the section is found
    // whatever the case of its name.
    ini.writeString(QStringLiteral("zeta"), QStringLiteral("TEXT"), QStringLiteral("Ярлык"));

    // Count joins the first block, and Text has the new value under its first spelling. The blank
    // line stands between sections only, not after the last.
    const QByteArray expected("[Zeta]\n"
                              "Text=Ярлык\n"
                              "Count=3\n"
                              "\n"
                              "[Alpha]\n"
                              "Value=-12\n");
    QCOMPARE(ini.serialize(), expected);
    QCOMPARE(IniFile().serialize(), QByteArray());
}

void TestIniCodec::serializesValueLine_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("plain") << "a b" << QByteArray("K=a b");
    QTest::newRow("empty") << "" << QByteArray("K=");
    // Quotes are added where the reader's trimming would otherwise eat the spaces.
    QTest::newRow("spaces around") << " a " << QByteArray("K=\" a \"");
    QTest::newRow("trailing tab") << "a\t" << QByteArray("K=\"a\t\"");
    // The reader removes one matching pair, so a text that already wears one gets another around
    // it. Mixed quotes or a quote inside are no pair and stay bare.
    QTest::newRow("double quoted") << "\"x\"" << QByteArray("K=\"\"x\"\"");
    QTest::newRow("single quoted") << "'y'" << QByteArray("K=\"'y'\"");
    QTest::newRow("mixed quotes") << "\"x'" << QByteArray("K=\"x'");
    QTest::newRow("quote inside") << "a\"b" << QByteArray("K=a\"b");
    QTest::newRow("line feed") << "a\nb" << QByteArray("K=a b");
    // Each line-break character becomes a space of its own, so CR and LF leave two, and those now
    // trailing spaces call for quotes.
    QTest::newRow("CRLF at end") << "a\r\n" << QByteArray("K=\"a  \"");
}

void TestIniCodec::serializesValueLine()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);

    IniFile ini;
    ini.writeString(QStringLiteral("S"), QStringLiteral("K"), value);
    QCOMPARE(ini.serialize(), "[S]\n" + line + "\n");
}

void TestIniCodec::textRoundTrips_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("spaces around") << "  padded  ";
    QTest::newRow("double quoted") << "\"quoted\"";
    QTest::newRow("single quoted") << "'quoted'";
    QTest::newRow("doubly quoted") << "\"\"twice\"\"";
    QTest::newRow("lone double quote") << "\"";
    // Written bare, this would be read back as an empty text.
    QTest::newRow("two double quotes") << "\"\"";
    // Written bare, this would lose the spaces to trimming and then the quotes as well, leaving
    // only x.
    QTest::newRow("quoted with spaces outside") << " \"x\" ";
    QTest::newRow("Cyrillic") << "Съешь же ещё этих мягких булок";
    QTest::newRow("equals signs") << "a=b=c";
    // The key comes first on the line, so neither this semicolon nor the bracket below stands
    // where a comment or a section would begin.
    QTest::newRow("semicolon at start") << "; not a comment";
    QTest::newRow("bracketed") << "[not a section]";
    // Backslashes are plain characters, not escapes.
    QTest::newRow("Windows path") << "C:\\Tests\\item.dll";
}

void TestIniCodec::textRoundTrips()
{
    QFETCH(QString, text);

    IniFile written;
    written.writeString(QStringLiteral("LEText"), QStringLiteral("Text"), text);
    // A neighbour after the text under test, to show that the text doesn't spill into the next
    // line.
    written.writeString(QStringLiteral("LEText"), QStringLiteral("Next"), QStringLiteral("after"));
    const IniFile read = IniFile::parse(written.serialize());
    // Compared as an optional, so in the empty row a lost entry fails and isn't taken for an empty
    // text.
    QCOMPARE(read.value(QStringLiteral("LEText"), QStringLiteral("Text")), std::optional<QString>(text));
    QCOMPARE(read.readString(QStringLiteral("LEText"), QStringLiteral("Next"), kDefaultText), QStringLiteral("after"));
}

void TestIniCodec::integerRoundTrips_data()
{
    QTest::addColumn<int>("value");

    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -12;
    QTest::newRow("int32 max") << std::numeric_limits<std::int32_t>::max();
    QTest::newRow("int32 min") << std::numeric_limits<std::int32_t>::min();
}

void TestIniCodec::integerRoundTrips()
{
    QFETCH(int, value);

    IniFile written;
    written.writeInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), value);
    const IniFile read = IniFile::parse(written.serialize());
    // The default 99 is none of the values in the rows, so a lost entry can't pass.
    QCOMPARE(read.readInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 99), value);
}

QTEST_GUILESS_MAIN(TestIniCodec)
#include "test_ini_codec.moc"
