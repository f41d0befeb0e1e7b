// The item records: flat (C, UTF-16 pointers) to owned and back, copies,
// and the 8-bit code page conversions of MyScript.
#include "AnsiCodePage.h"
#include "TestRecords.h"

#include <QTest>

#include <algorithm>
#include <clocale>
#include <vector>

namespace {

// roundTrip reads the flat record through this before converting back, so two mistakes that cancel
// out on the way there and back would still be seen in Text.
QString wide(const ItemChar16 *text)
{
    return textFromItemChars(text);
}

// Integers and texts all differ from each other and from zero or empty, so a conversion that skips
// or swaps a field changes the record. Negative numbers, the largest 32-bit value, Cyrillic,
// spaces and a slash are in it on purpose. Each call builds a new record, which lets a test use it
// both as input and as an untouched expectation.
TRecTest sampleRecord()
{
    TRecTest r;
    r.ID = 17;
    r.MyTestType = 3;
    r.Text = QStringLiteral("Сколько будет 2+2?");
    r.TestImageFN = QStringLiteral("картинки/вопрос 1.png");
    r.TestSoundFN = QStringLiteral("sound.wav");
    r.TestMovieFN = QStringLiteral("фильм.avi");
    r.AnswersType = 2;
    r.WeightTest = 10;
    r.SecondsTO = -1;
    r.MyScript = "ANSWER=4";
    r.iidw1 = -7;
    r.iidw2 = 2147483647;
    return r;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase before the others. A
// slot named like a test plus "_data" is no test of its own: it fills the table, and the test then
// runs once for each row. Renaming one of the two alone breaks the pair.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void flatToOwnedNullTextsAreEmpty();
    void flatToOwnedCopiesEveryField();
    void flatToOwnedNarrowsScript_data();
    void flatToOwnedNarrowsScript();
    void ownedToFlatNeverStoresNull();
    void roundTrip_data();
    void roundTrip();
    void copyIsIndependentOfSource();

    void fromWide_data();
    void fromWide();
    void toWide_data();
    void toWide();
    void cyrillicRoundTripsThroughCp1251();
};

// A failed check here keeps all the tests from running, so the rows picked by Q_OS_WIN further
// down are never compared under a different code page.
void TestRecords::initTestCase()
{
    // The records narrow MyScript to the code page of the locale; the "C"
    // locale (ASCII) makes that the same on every machine, and there
    // UTF-8 stands in for ASCII, which would keep nothing of other scripts.
    // Windows has no locale codeset: there the tests run with the Cyrillic
    // ANSI code page of Russian Windows.
    QVERIFY(std::setlocale(LC_ALL, "C"));
#ifdef Q_OS_WIN
    QCOMPARE(AnsiCodePage::systemCodeset(), QByteArray("CP1251"));
    QCOMPARE(AnsiCodePage::fromWide(QStringLiteral("Да")), QByteArray("\xC4\xE0"));
#else
    QCOMPARE(AnsiCodePage::systemCodeset(), QByteArray("ANSI_X3.4-1968"));
    // With no codeset given, Cyrillic comes out as UTF-8 although the locale says ASCII. Naming
    // ASCII explicitly gives question marks instead, as the "cyrillic in ascii" row of
    // fromWide_data shows.
    QCOMPARE(AnsiCodePage::fromWide(QStringLiteral("Да")), QStringLiteral("Да").toUtf8());
#endif
}

void TestRecords::flatToOwnedNullTextsAreEmpty()
{
    // The empty braces zero the whole struct: the five text pointers are null and the integers not
    // set below are 0.
    TRecTestPChar flat{};
    flat.ID = 5;
    flat.SecondsTO = 30;

    TRecTest owned = sampleRecord(); // filled, so that clearing shows
    TRecTestPCharToTRecTest(flat, owned);

    QVERIFY(owned.Text.isEmpty());
    QVERIFY(owned.TestImageFN.isEmpty());
    QVERIFY(owned.TestSoundFN.isEmpty());
    QVERIFY(owned.TestMovieFN.isEmpty());
    QVERIFY(owned.MyScript.isEmpty());
    QCOMPARE(owned.ID, 5);
    QCOMPARE(owned.SecondsTO, 30);
    // The sample held 2147483647 here, so 0 proves that the flat value was written over it.
    QCOMPARE(owned.iidw2, 0);
}

void TestRecords::flatToOwnedCopiesEveryField()
{
    std::vector<char16_t> text(u"Вопрос", u"Вопрос" + 7);
    std::vector<char16_t> script(u"x=1;y=2", u"x=1;y=2" + 8);
    TRecTestPChar flat{};
    flat.ID = -3;
    flat.MyTestType = 4;
    flat.Text = text.data();
    flat.TestImageFN = u"a.png";
    flat.TestSoundFN = u"b.wav";
    flat.TestMovieFN = u"c.avi";
    flat.AnswersType = 6;
    flat.WeightTest = 7;
    flat.SecondsTO = 8;
    flat.MyScript = script.data();
    flat.iidw1 = 9;
    flat.iidw2 = -10;

    TRecTest owned;
    TRecTestPCharToTRecTest(flat, owned);

    // The caller's buffers may go away once the conversion is done.
    std::fill(text.begin(), text.end() - 1, u'#');
    // The last unit, the terminator, is left alone in both buffers. A record that had kept a
    // pointer would thus read "#######" for the script and fail the comparison, rather than run
    // past the end.
    std::fill(script.begin(), script.end() - 1, u'#');

    QCOMPARE(owned.ID, -3);
    QCOMPARE(owned.MyTestType, 4);
    QCOMPARE(owned.Text, QStringLiteral("Вопрос"));
    QCOMPARE(owned.TestImageFN, QStringLiteral("a.png"));
    QCOMPARE(owned.TestSoundFN, QStringLiteral("b.wav"));
    QCOMPARE(owned.TestMovieFN, QStringLiteral("c.avi"));
    QCOMPARE(owned.AnswersType, 6);
    QCOMPARE(owned.WeightTest, 7);
    QCOMPARE(owned.SecondsTO, 8);
    QCOMPARE(owned.MyScript, QByteArray("x=1;y=2"));
    QCOMPARE(owned.iidw1, 9);
    QCOMPARE(owned.iidw2, -10);
}

void TestRecords::flatToOwnedNarrowsScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("ascii") << QStringLiteral("IF A=1 THEN B") << QByteArray("IF A=1 THEN B");
#ifdef Q_OS_WIN
    QTest::newRow("cyrillic") << QStringLiteral("Ответ") << QByteArray("\xCE\xF2\xE2\xE5\xF2");
    QTest::newRow("mixed") << QStringLiteral("k=Да;") << QByteArray("k=\xC4\xE0;");
#else
    QTest::newRow("cyrillic") << QStringLiteral("Ответ") << QStringLiteral("Ответ").toUtf8();
    QTest::newRow("mixed") << QStringLiteral("k=Да;") << QStringLiteral("k=Да;").toUtf8();
#endif
    // QString() is null and not just empty, so for this row the test stores a null MyScript
    // pointer.
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestRecords::flatToOwnedNarrowsScript()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, expected);

    TRecTestPChar flat{};
    // utf16() points into the string's own terminated buffer, so script must stay alive and
    // unchanged until the conversion below has returned.
    flat.MyScript = script.isNull() ? nullptr : reinterpret_cast<const ItemChar16 *>(script.utf16());
    TRecTest owned;
    TRecTestPCharToTRecTest(flat, owned);
    QCOMPARE(owned.MyScript, expected);
}

void TestRecords::ownedToFlatNeverStoresNull()
{
    const TRecTest owned; // every text empty
    TRecTestPCharHolder holder;
    TRecTestToTRecTestPChar(owned, holder);

    for (const ItemChar16 *text : {holder.rec.Text, holder.rec.TestImageFN, holder.rec.TestSoundFN,
                                   holder.rec.TestMovieFN, holder.rec.MyScript}) {
        // Must come before the next check, which dereferences the pointer; a failed QVERIFY leaves
        // the function at once.
        QVERIFY(text != nullptr);
        QCOMPARE(text[0], u'\0');
    }
}

void TestRecords::roundTrip_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("expectedScript");

    QTest::newRow("ascii script") << QByteArray("ANSWER=4") << QByteArray("ANSWER=4");
    QTest::newRow("empty script") << QByteArray() << QByteArray();
    // These are twelve bytes. Read as UTF-8 they widen to six letters, read as CP1251 to twelve
    // unrelated characters; either way narrowing gives the same bytes back, so one row serves both
    // platforms.
    QTest::newRow("utf-8 script") << QStringLiteral("Привет").toUtf8() << QStringLiteral("Привет").toUtf8();
#ifdef Q_OS_WIN
    // In CP1251 itself it comes back as it was.
    QTest::newRow("8-bit script") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")
                                  << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2");
#else
    // "Привет" in CP1251: no UTF-8, so each byte comes back as U+FFFD.
    QTest::newRow("8-bit script") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")
                                  << QByteArray("\xEF\xBF\xBD").repeated(6);
#endif
}

void TestRecords::roundTrip()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, expectedScript);

    TRecTest source = sampleRecord();
    // Only the script varies by row; the other fields keep the sample's values and must survive in
    // every row.
    source.MyScript = script;

    TRecTestPCharHolder holder;
    TRecTestToTRecTestPChar(source, holder);
    QCOMPARE(wide(holder.rec.Text), source.Text);
    QCOMPARE(holder.rec.iidw2, source.iidw2);

    TRecTest back;
    TRecTestPCharToTRecTest(holder.rec, back);

    QCOMPARE(back.ID, source.ID);
    QCOMPARE(back.MyTestType, source.MyTestType);
    QCOMPARE(back.Text, source.Text);
    QCOMPARE(back.TestImageFN, source.TestImageFN);
    QCOMPARE(back.TestSoundFN, source.TestSoundFN);
    QCOMPARE(back.TestMovieFN, source.TestMovieFN);
    QCOMPARE(back.AnswersType, source.AnswersType);
    QCOMPARE(back.WeightTest, source.WeightTest);
    QCOMPARE(back.SecondsTO, source.SecondsTO);
    QCOMPARE(back.iidw1, source.iidw1);
    QCOMPARE(back.iidw2, source.iidw2);
    // Compared with the row's expectation and not with the source, because widening can lose data:
    // outside Windows the six CP1251 bytes come back as eighteen, EF BF BD for each.
    QCOMPARE(back.MyScript, expectedScript);
}

void TestRecords::copyIsIndependentOfSource()
{
    TRecTest source = sampleRecord();
    TRecTest dest;
    CopyTRecTest(source, dest);
    QCOMPARE(dest, sampleRecord());

    source.ID = 99;
    // Edits in place, without assigning a new string, so a destination that used the same
    // characters without copy-on-write would change too.
    source.Text[0] = u'X';
    source.TestMovieFN.append(QStringLiteral(".bak"));
    source.MyScript[0] = 'x';
    source.SecondsTO = 500;

    QCOMPARE(dest, sampleRecord());
}

// Each row names its codeset, so the results do not hang on the locale and need no platform
// branches.
void TestRecords::fromWide_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QByteArray>("expected");

    const QString privet = QStringLiteral("Привет");
    QTest::newRow("ascii in ascii") << QStringLiteral("abc 123") << QByteArray("ANSI_X3.4-1968")
                                    << QByteArray("abc 123");
    QTest::newRow("cyrillic in cp1251") << privet << QByteArray("CP1251")
                                        << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2");
    QTest::newRow("cyrillic in ascii") << privet << QByteArray("ANSI_X3.4-1968") << QByteArray("??????");
    QTest::newRow("cyrillic in utf-8") << privet << QByteArray("UTF-8") << privet.toUtf8();
    QTest::newRow("unrepresentable amid text") << QStringLiteral("a✓Б") << QByteArray("CP1251")
                                               << QByteArray("a?\xC1");
    QTest::newRow("empty") << QString() << QByteArray("CP1251") << QByteArray();
    // Several times the input in output and in replacements, past any
    // first guess of the buffer size.
    QTest::newRow("long cyrillic") << privet.repeated(2000) << QByteArray("CP1251")
                                   << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2").repeated(2000);
    // One question mark stands for one character, not for each of the three bytes a check mark
    // takes in UTF-8.
    QTest::newRow("long unrepresentable") << QStringLiteral("✓").repeated(3000)
                                          << QByteArray("ANSI_X3.4-1968") << QByteArray(3000, '?');
}

void TestRecords::fromWide()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, codeset);
    QFETCH(QByteArray, expected);
    QCOMPARE(AnsiCodePage::fromWide(text, codeset), expected);
}

void TestRecords::toWide_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QString>("expected");

    // Undecodable input widens to U+FFFD, whereas fromWide marks what it cannot encode with a
    // question mark.
    const QString replacement(QChar(0xFFFD));
    QTest::newRow("cp1251") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << QByteArray("CP1251")
                            << QStringLiteral("Привет");
    // The literal is split because "b" is a hex digit and would otherwise be taken into the \xCF
    // escape.
    QTest::newRow("8-bit in ascii") << QByteArray("a\xCF" "b") << QByteArray("ANSI_X3.4-1968")
                                    << QStringLiteral("a") + replacement + QStringLiteral("b");
    QTest::newRow("broken utf-8") << QByteArray("x\xFFy") << QByteArray("UTF-8")
                                  << QStringLiteral("x") + replacement + QStringLiteral("y");
    QTest::newRow("empty") << QByteArray() << QByteArray("CP1251") << QString();
    // 0x88 is the euro sign in CP1251: one byte in, three out in UTF-8.
    QTest::newRow("long growing") << QByteArray(3000, '\x88') << QByteArray("CP1251")
                                  << QString(3000, QChar(0x20AC));
    // 0xFF can't occur in UTF-8. A run of such bytes is not merged: 3000 bytes give 3000
    // replacements.
    QTest::newRow("long invalid") << QByteArray(3000, '\xFF') << QByteArray("UTF-8")
                                  << replacement.repeated(3000);
}

void TestRecords::toWide()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, codeset);
    QFETCH(QString, expected);
    QCOMPARE(AnsiCodePage::toWide(text, codeset), expected);
}

void TestRecords::cyrillicRoundTripsThroughCp1251()
{
    // Holds both cases of Ё, which CP1251 keeps apart from the unbroken А to я range, so a
    // conversion by plain offset would fail here.
    const QString text = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖИК");
    QCOMPARE(AnsiCodePage::toWide(AnsiCodePage::fromWide(text, "CP1251"), "CP1251"), text);
}

// Starts a QCoreApplication without a GUI, so no display is needed. The moc include below belongs
// here because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_testrecords.moc"
