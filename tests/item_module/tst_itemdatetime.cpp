// The date-time values item modules exchange: encoding from parts, decoding,
// the error for invalid parts and the millisecond distance between values.
#include "DateTime.h"

#include <QTest>

#include <cstdint>

using itemdt::TDateTime;

namespace {

// Date-time values count days, so a millisecond is 1/86,400,000. Near the 2025 values used below,
// about 45939, neighbouring doubles lie less than 0.001 ms apart, so offsets of 0.4 or 0.6 of this
// constant survive the addition.
constexpr double kOneMs = 1.0 / 86'400'000.0;

// Fields are int so that QFETCH variables can be listed in braces, as in encode({year, month,
// ...}); 16-bit fields would make that a narrowing error.
struct Parts {
    int year, month, day, hour, minute, second, ms;
};

// Narrows each part to 16 bits without a check, so rows must stay within 0 to 65535: 65536 would
// arrive as 0. Invalid parts leave as the EConvertError that invalidPartsThrow catches.
TDateTime encode(const Parts &p)
{
    return itemdt::EncodeDateTime(std::uint16_t(p.year), std::uint16_t(p.month), std::uint16_t(p.day),
                                  std::uint16_t(p.hour), std::uint16_t(p.minute),
                                  std::uint16_t(p.second), std::uint16_t(p.ms));
}

} // namespace

// QTest pairs slots by name: each _data slot fills a table, and its partner then runs once per
// row, reading the columns by name through QFETCH. Values in a row must follow the order and the
// types of the addColumn calls.
class TestItemDateTime : public QObject {
    Q_OBJECT

private slots:
    void encodeKnownValues_data();
    void encodeKnownValues();
    void encodeDecodeRoundTrip_data();
    void encodeDecodeRoundTrip();
    void invalidPartsThrow_data();
    void invalidPartsThrow();
    void decodeRoundsToNearestMillisecond();
    void milliSecondsBetween_data();
    void milliSecondsBetween();
};

void TestItemDateTime::encodeKnownValues_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<double>("expected");

    QTest::newRow("epoch") << 1899 << 12 << 30 << 0 << 0.0;
    QTest::newRow("epoch noon") << 1899 << 12 << 30 << 12 << 0.5;
    QTest::newRow("1900-01-01") << 1900 << 1 << 1 << 0 << 2.0;
    // 18:00 is 18/24 of a day, hence the .75.
    QTest::newRow("2025-10-09 18:00") << 2025 << 10 << 9 << 18 << 45939.75;
    // Before the epoch the time of day still counts away from zero.
    QTest::newRow("1899-12-29 06:00") << 1899 << 12 << 29 << 6 << -1.25;
}

void TestItemDateTime::encodeKnownValues()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a small relative difference, about 4 ms at 45939.75. Single
    // milliseconds are pinned by the round trip, which compares integers.
    QCOMPARE(encode({year, month, day, hour, 0, 0, 0}), expected);
}

void TestItemDateTime::encodeDecodeRoundTrip_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("ms");

    QTest::newRow("lesson start") << 2025 << 10 << 9 << 11 << 46 << 42 << 500;
    // 2000 is divisible by 400 and so has a 29 February, unlike 1900 among the invalid rows.
    QTest::newRow("leap day, last ms") << 2000 << 2 << 29 << 23 << 59 << 59 << 999;
    QTest::newRow("midnight") << 2026 << 3 << 29 << 0 << 0 << 0 << 0;
    QTest::newRow("first ms") << 2026 << 1 << 1 << 0 << 0 << 0 << 1;
    // Close to 2,958,465 days doubles are about 0.04 ms apart, so the last millisecond is stored
    // slightly off and comes back only if decoding rounds.
    QTest::newRow("last day") << 9999 << 12 << 31 << 23 << 59 << 59 << 999;
    // Here the value is negative and its fraction still means time since midnight, so decoding has
    // to take the fraction's magnitude.
    QTest::newRow("before epoch") << 1850 << 6 << 15 << 7 << 8 << 9 << 10;
    QTest::newRow("first day") << 1 << 1 << 1 << 12 << 0 << 0 << 1;
}

void TestItemDateTime::encodeDecodeRoundTrip()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, ms);

    const TDateTime value = encode({year, month, day, hour, minute, second, ms});
    std::uint16_t y, mo, d, h, mi, s, milli;
    // Date and time are decoded by separate calls from the same value, so both must settle on the
    // same day.
    itemdt::DecodeDate(value, y, mo, d);
    itemdt::DecodeTime(value, h, mi, s, milli);
    QCOMPARE(int(y), year);
    QCOMPARE(int(mo), month);
    QCOMPARE(int(d), day);
    QCOMPARE(int(h), hour);
    QCOMPARE(int(mi), minute);
    QCOMPARE(int(s), second);
    QCOMPARE(int(milli), ms);
}

// Most rows break one limit and keep the other parts valid, so a rejection points to that check.
// The expected text repeats the parts as given, without zero padding.
void TestItemDateTime::invalidPartsThrow_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("message");

    QTest::newRow("month 13") << 2025 << 13 << 9 << 11 << 46 << 42 << 500
                              << "'2025/13/9 11:46:42.500' is not a valid date and time";
    QTest::newRow("month 0") << 2025 << 0 << 9 << 11 << 46 << 42 << 500
                             << "'2025/0/9 11:46:42.500' is not a valid date and time";
    QTest::newRow("30 February") << 2024 << 2 << 30 << 0 << 0 << 0 << 0
                                 << "'2024/2/30 0:0:0.0' is not a valid date and time";
    QTest::newRow("29 February, common year") << 2025 << 2 << 29 << 0 << 0 << 0 << 0
                                              << "'2025/2/29 0:0:0.0' is not a valid date and time";
    QTest::newRow("29 February 1900") << 1900 << 2 << 29 << 0 << 0 << 0 << 0
                                      << "'1900/2/29 0:0:0.0' is not a valid date and time";
    QTest::newRow("day 0") << 2025 << 10 << 0 << 1 << 2 << 3 << 4
                           << "'2025/10/0 1:2:3.4' is not a valid date and time";
    QTest::newRow("hour 24") << 2025 << 10 << 9 << 24 << 0 << 0 << 0
                             << "'2025/10/9 24:0:0.0' is not a valid date and time";
    QTest::newRow("minute 60") << 2025 << 10 << 9 << 23 << 60 << 0 << 0
                               << "'2025/10/9 23:60:0.0' is not a valid date and time";
    QTest::newRow("second 60") << 2025 << 10 << 9 << 23 << 59 << 60 << 0
                               << "'2025/10/9 23:59:60.0' is not a valid date and time";
    QTest::newRow("ms 1000") << 2025 << 10 << 9 << 11 << 46 << 42 << 1000
                             << "'2025/10/9 11:46:42.1000' is not a valid date and time";
    QTest::newRow("year 0") << 0 << 1 << 1 << 0 << 0 << 0 << 0
                            << "'0/1/1 0:0:0.0' is not a valid date and time";
    // With the year 0 row this brackets the accepted years; 1 and 9999 themselves are encoded in
    // the round trip.
    QTest::newRow("year 10000") << 10000 << 1 << 1 << 0 << 0 << 0 << 0
                                << "'10000/1/1 0:0:0.0' is not a valid date and time";
    // The largest value a 16-bit part can hold, in every position: the message must print it
    // unsigned.
    QTest::newRow("all parts 65535") << 65535 << 65535 << 65535 << 65535 << 65535 << 65535 << 65535
                                     << "'65535/65535/65535 65535:65535:65535.65535' is not a valid "
                                        "date and time";
}

void TestItemDateTime::invalidPartsThrow()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, ms);
    QFETCH(QString, message);

    const Parts parts{year, month, day, hour, minute, second, ms};
    // An arbitrary marker: after a refused encode it must still be there, showing that the output
    // argument was not written.
    TDateTime untouched = 12.5;
    QVERIFY(!itemdt::TryEncodeDateTime(std::uint16_t(year), std::uint16_t(month), std::uint16_t(day),
                                       std::uint16_t(hour), std::uint16_t(minute),
                                       std::uint16_t(second), std::uint16_t(ms), untouched));
    QCOMPARE(untouched, 12.5);

    try {
        encode(parts);
        // Reached only if encode returned normally. An exception of another type is not caught
        // here.
        QFAIL("no EConvertError");
    } catch (const itemdt::EConvertError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void TestItemDateTime::decodeRoundsToNearestMillisecond()
{
    // 0.6 ms short of midnight reads as midnight of the next day, in the
    // date and in the time alike.
    const TDateTime value = encode({2025, 10, 9, 23, 59, 59, 999}) + 0.6 * kOneMs;
    std::uint16_t y, mo, d, h, mi, s, ms;
    itemdt::DecodeDate(value, y, mo, d);
    itemdt::DecodeTime(value, h, mi, s, ms);
    // The value stands at 23:59:59.9996, so the nearest millisecond is midnight and the carry has
    // to reach the day, 9 becoming 10. Rounding in DecodeTime alone would give 00:00 on the 9th.
    QCOMPARE(QList<int>({y, mo, d, h, mi, s, ms}), QList<int>({2025, 10, 10, 0, 0, 0, 0}));
}

void TestItemDateTime::milliSecondsBetween_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<qint64>("expected");

    const TDateTime base = encode({2025, 10, 9, 11, 46, 42, 500});
    QTest::newRow("same") << base << base << qint64(0);
    QTest::newRow("one second later") << base << encode({2025, 10, 9, 11, 46, 43, 500}) << qint64(1000);
    QTest::newRow("one second earlier") << encode({2025, 10, 9, 11, 46, 43, 500}) << base << qint64(1000);
    QTest::newRow("0.4 ms rounds down") << base + 0.4 * kOneMs << base << qint64(0);
    QTest::newRow("0.6 ms rounds up") << base + 0.6 * kOneMs << base << qint64(1);
    // Each value is rounded on its own, not the difference.
    QTest::newRow("0.8 ms apart across a whole ms") << base + 0.4 * kOneMs << base - 0.4 * kOneMs
                                                    << qint64(0);
    // The ends round to +1 and -1 ms, 2 apart, while rounding the 1.2 ms difference would give 1.
    QTest::newRow("1.2 ms apart across a whole ms") << base + 0.6 * kOneMs << base - 0.6 * kOneMs
                                                    << qint64(2);
    QTest::newRow("across midnight") << encode({2025, 10, 9, 23, 59, 59, 999})
                                     << encode({2025, 10, 10, 0, 0, 0, 1}) << qint64(2);
    // 366 days are 31,622,400,000 ms. The qint64 cast widens the product before it is computed; in
    // int it would overflow.
    QTest::newRow("leap year, beyond 32 bits") << encode({2024, 1, 1, 0, 0, 0, 0})
                                               << encode({2025, 1, 1, 0, 0, 0, 0})
                                               << qint64(366) * 86'400'000;
    // The values are -1.75 and 0.25. Subtracting them directly gives 2 days, but 18:00 to 06:00 is
    // 12 hours, so negative values must be put on a linear scale first.
    QTest::newRow("either side of the epoch") << encode({1899, 12, 29, 18, 0, 0, 0})
                                              << encode({1899, 12, 30, 6, 0, 0, 0})
                                              << qint64(12) * 3'600'000;
}

void TestItemDateTime::milliSecondsBetween()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(itemdt::MilliSecondsBetween(a, b)), expected);
    // The distance has no sign, so swapping the arguments must give the same result.
    QCOMPARE(qint64(itemdt::MilliSecondsBetween(b, a)), expected);
}

// No widgets are used, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestItemDateTime)
#include "tst_itemdatetime.moc"
