// The report writers: module texts made safe for XML and HTML, and JUnit
// documents that stay well-formed and count right whatever a module returned.
#include "JUnitXml.h"
#include "ModuleText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Module texts no XML 1.0 document may carry as they are.
const QString kLoneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
// U+0007 lies outside the three control characters XML 1.0 allows: tab, line feed and carriage
// return.
const QString kControlCharacter = QStringLiteral("bell") + QChar(0x07);

// What a parser gets out of a JUnit document, with escapes already undone, so tests compare values
// and not markup.
struct ReadBack {
    QString error;                        // empty: well-formed
    QMap<QString, QStringList> totals;    // element -> tests, failures, errors, skipped, time
    QStringList messages;                 // of failures, errors and skips, in order
    QStringList bodies;                   // texts of failures and errors
};

// Walks the document once with Qt's pull parser. A syntax error makes atEnd() true as well, so the
// loop stops there and keeps what was read before it; check error before trusting the rest.
ReadBack readBack(const QByteArray &document)
{
    ReadBack back;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Taken before readElementText() below, which moves the reader on to the end tag.
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString element = xml.name().toString();
        if (element == u"testsuites" || element == u"testsuite") {
            QStringList values;
            // Time stays last, because tests fetch it with last(). A missing attribute gives an
            // empty string, not a shorter list.
            for (const char *name : {"tests", "failures", "errors", "skipped", "time"})
                values << attributes.value(QLatin1String(name)).toString();
            // A later element of the same name replaces the earlier one, so with several suites
            // only the last testsuite remains.
            back.totals.insert(element, values);
        } else if (element == u"failure" || element == u"error") {
            back.messages << attributes.value(QLatin1String("message")).toString();
            // An element without text adds an empty string, which keeps one entry for each failure
            // or error. Skips add only a message, so the two lists need not share indexes.
            back.bodies << xml.readElementText();
        } else if (element == u"skipped") {
            back.messages << attributes.value(QLatin1String("message")).toString();
        }
    }
    if (xml.hasError())
        back.error = xml.errorString();
    return back;
}

JUnitTestCase testCase(JUnitTestCase::Outcome outcome, const QString &message, const QString &details, double seconds)
{
    JUnitTestCase c;
    c.className = junitClassName(QStringLiteral("item_module.dll"));
    // The message goes into the name too, so an unprintable message also tests the name attribute.
    c.name = QStringLiteral("case ") + message;
    c.outcome = outcome;
    c.message = message;
    c.details = details;
    c.seconds = seconds;
    return c;
}

} // namespace

class TestReportWriters : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with xmlSafeText by the _data suffix and runs that test once for each
    // row.
    void xmlSafeText_data();
    void xmlSafeText();
    void htmlTextEscapesMarkup();
    void namesTheLoneSurrogate();
    void junitCarriesAnyModuleText();
    void junitSuiteTakesItsWallTime();
    void junitClassNameHasNoPackages();
    void junitPathsAreRelativeToItsFolder();
};

void TestReportWriters::xmlSafeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // One character in two UTF-16 units, 0xD83D then 0xDE00.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("cyrillic") << QStringLiteral("Ответ") << QStringLiteral("Ответ");
    QTest::newRow("tab, line feed, return") << QStringLiteral("a\tb\nc\r") << QStringLiteral("a\tb\nc\r");
    QTest::newRow("control character") << kControlCharacter << QStringLiteral("bell\\u0007");
    // Built from a QChar, so the string has length one and holds the NUL as content.
    QTest::newRow("nul") << QString(QChar(0)) << QStringLiteral("\\u0000");
    QTest::newRow("lone high surrogate") << kLoneSurrogate << QStringLiteral("a\\uD800b");
    QTest::newRow("lone low surrogate at the end") << QStringLiteral("z") + QChar(0xDC00) << QStringLiteral("z\\uDC00");
    // Both halves are present but low comes before high, so neither completes a pair and each is
    // escaped by itself.
    QTest::newRow("reversed pair") << QString(pair.at(1)) + pair.at(0) << QStringLiteral("\\uDE00\\uD83D");
    QTest::newRow("surrogate pair") << pair << pair;
    QTest::newRow("noncharacters") << QString(QChar(0xFFFE)) + QChar(0xFFFF) << QStringLiteral("\\uFFFE\\uFFFF");
}

void TestReportWriters::xmlSafeText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The leading :: reaches the free function; without it the test slot of the same name would
    // hide it.
    QCOMPARE(::xmlSafeText(text), expected);
}

void TestReportWriters::htmlTextEscapesMarkup()
{
    QCOMPARE(htmlText(QStringLiteral("<a href=\"x\">&") + QChar(0x02)),
             QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;\\u0002"));
}

void TestReportWriters::namesTheLoneSurrogate()
{
    // Units count from zero: 'a' is unit 0, the surrogate unit 1. Text with complete pairs only
    // gives an empty string.
    QCOMPARE(loneSurrogateText(kLoneSurrogate), QStringLiteral("a lone surrogate 0xd800 at unit 1"));
    QCOMPARE(loneSurrogateText(QString::fromUcs4(U"ok \U0001F600")), QString());
}

void TestReportWriters::junitCarriesAnyModuleText()
{
    const QList<JUnitTestCase> cases{
        testCase(JUnitTestCase::Outcome::Passed, QString(), QString(), 0.5),
        testCase(JUnitTestCase::Outcome::Failed, kLoneSurrogate, kControlCharacter, 1.0),
        testCase(JUnitTestCase::Outcome::Error, QStringLiteral("crashed"), QStringLiteral("crashed"), 0.25),
        testCase(JUnitTestCase::Outcome::Skipped, QStringLiteral("<not run>"), QString(), 0),
    };
    const ReadBack back = readBack(junitDocument(QStringLiteral("check"), QStringLiteral("item_module.dll"), cases));

    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    // In the order readBack collects: four cases, one each failed, in error and skipped, and 0.5 +
    // 1.0 + 0.25 + 0 = 1.75 seconds, written with three decimals. With a single suite the root
    // carries the same totals.
    const QStringList totals{QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                             QStringLiteral("1.750")};
    QCOMPARE(back.totals.value(QStringLiteral("testsuites")), totals);
    QCOMPARE(back.totals.value(QStringLiteral("testsuite")), totals);
    // The passed case adds no message, and the parser has turned the escaped angle brackets back
    // into plain ones.
    QCOMPARE(back.messages, (QStringList{QStringLiteral("a\\uD800b"), QStringLiteral("crashed"), QStringLiteral("<not run>")}));
    // A body only for what the message leaves out.
    QCOMPARE(back.bodies, (QStringList{QStringLiteral("bell\\u0007"), QString()}));
}

void TestReportWriters::junitSuiteTakesItsWallTime()
{
    const QList<JUnitTestCase> cases{testCase(JUnitTestCase::Outcome::Passed, QString(), QString(), 2.0),
                                     testCase(JUnitTestCase::Outcome::Passed, QString(), QString(), 3.0)};
    // The last field is the suite's wall time. The cases add up to 2.0 + 3.0 = 5.0; the first
    // suite reports its own 3.5 instead, while -1 makes the second fall back to the sum.
    const QList<JUnitSuite> suites{JUnitSuite{QStringLiteral("side by side"), cases, {}, {}, 3.5},
                                   JUnitSuite{QStringLiteral("one after another"), cases, {}, {}, -1}};
    const QByteArray document = junitDocument(QStringLiteral("check"), suites);
    // Searched in the raw bytes because readBack would keep only the second suite's totals; this
    // also pins the order of the attributes.
    QVERIFY(document.contains("name=\"side by side\" tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"3.500\""));
    QVERIFY(document.contains("name=\"one after another\" tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"5.000\""));
    // The root adds the suites' reported times, 3.5 + 5.0, not the 10.0 of their cases. A third
    // argument, as below, replaces that sum.
    QCOMPARE(readBack(document).totals.value(QStringLiteral("testsuites")).last(), QStringLiteral("8.500"));
    QCOMPARE(readBack(junitDocument(QStringLiteral("check"), suites, 4.0)).totals.value(QStringLiteral("testsuites")).last(),
             QStringLiteral("4.000"));
}

void TestReportWriters::junitClassNameHasNoPackages()
{
    // JUnit readers commonly take dots as package separators, so each dot becomes an underscore.
    QCOMPARE(junitClassName(QStringLiteral("my.item.module.dll")), QStringLiteral("my_item_module_dll"));
}

void TestReportWriters::junitPathsAreRelativeToItsFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only the folders are created; neither the page nor junit.xml exists when the paths are
    // worked out.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("reports/pages")));
    const QString page = dir.filePath(QStringLiteral("reports/pages/item_module.html"));
    QCOMPARE(junitRelativePath(dir.filePath(QStringLiteral("reports/junit.xml")), page),
             QStringLiteral("pages/item_module.html"));
    // A JUnit path that is no file (a device, a pipe; here a folder): from the working folder.
    QCOMPARE(junitRelativePath(dir.filePath(QStringLiteral("reports")), page),
             QDir::cleanPath(QDir::current().relativeFilePath(page)));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestReportWriters)
#include "tst_reportwriters.moc"
