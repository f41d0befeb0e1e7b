/*
 * Writes test results as a JUnit XML document held in memory. The overload for a single suite
 * wraps its cases in a list and hands over to the one for many suites, which does all the writing.
 * Totals are summed before an element is opened, because they are attributes of its start tag and
 * must be written ahead of its children.
 */
#include "JUnitXml.h"

#include <QXmlStreamWriter>

namespace {

struct Totals {
    qsizetype tests = 0;
    int failures = 0;
    int skipped = 0;
    double seconds = 0;

    // May be called repeatedly to gather several suites. The comparisons count as 1 or 0, so two
    // failed cases, one skipped and one passed add 4 tests, 2 failures and 1 skipped.
    void add(const QList<JUnitTestCase> &cases)
    {
        tests += cases.size();
        for (const JUnitTestCase &testCase : cases) {
            failures += testCase.outcome == JUnitTestCase::Outcome::Failed;
            skipped += testCase.outcome == JUnitTestCase::Outcome::Skipped;
            seconds += testCase.seconds;
        }
    }
};

void writeTotals(QXmlStreamWriter &xml, const QString &name, const Totals &totals)
{
    xml.writeAttribute("name", name);
    xml.writeAttribute("tests", QString::number(totals.tests));
    xml.writeAttribute("failures", QString::number(totals.failures));
    // The outcomes are passed, failed and skipped, with none for an error, so this count is fixed.
    xml.writeAttribute("errors", QStringLiteral("0"));
    xml.writeAttribute("skipped", QString::number(totals.skipped));
    // The sum is rounded only here, to three decimals, so it can differ in the last digit from the
    // sum of the rounded times of the cases. QString::number writes a point in every locale.
    xml.writeAttribute("time", QString::number(totals.seconds, 'f', 3));
}

// A passed case has neither a failure nor a skipped child; readers of the format take that absence
// as success.
void writeCase(QXmlStreamWriter &xml, const JUnitTestCase &testCase)
{
    xml.writeStartElement("testcase");
    xml.writeAttribute("classname", testCase.className);
    xml.writeAttribute("name", testCase.name);
    xml.writeAttribute("time", QString::number(testCase.seconds, 'f', 3));
    if (testCase.outcome == JUnitTestCase::Outcome::Failed) {
        xml.writeStartElement("failure");
        if (!testCase.failureType.isEmpty())
            xml.writeAttribute("type", testCase.failureType);
        xml.writeAttribute("message", testCase.message);
        xml.writeCharacters(testCase.details);
        xml.writeEndElement();
    } else if (testCase.outcome == JUnitTestCase::Outcome::Skipped) {
        // An empty element closes itself at the next write, so it has no writeEndElement. Its
        // attribute must follow at once.
        xml.writeEmptyElement("skipped");
        xml.writeAttribute("message", testCase.message);
    }
    if (!testCase.systemOut.isEmpty())
        xml.writeTextElement("system-out", testCase.systemOut);
    xml.writeEndElement();
}

} // namespace

QByteArray junitDocument(const QString &command, const QString &suiteName, const QList<JUnitTestCase> &cases)
{
    return junitDocument(command, QList<JUnitSuite>{JUnitSuite{suiteName, cases, {}}});
}

QByteArray junitDocument(const QString &command, const QList<JUnitSuite> &suites)
{
    // The root's totals need a pass over all suites before the first byte is written; each suite
    // is then summed again for its own tag.
    Totals all;
    for (const JUnitSuite &suite : suites)
        all.add(suite.cases);

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("testsuites");
    writeTotals(xml, command, all);
    for (const JUnitSuite &suite : suites) {
        Totals totals;
        totals.add(suite.cases);
        xml.writeStartElement("testsuite");
        writeTotals(xml, suite.name, totals);
        // A suite without properties gets no element for them at all, rather than an empty one.
        if (!suite.properties.isEmpty()) {
            xml.writeStartElement("properties");
            for (const auto &[name, value] : suite.properties) {
                xml.writeEmptyElement("property");
                xml.writeAttribute("name", name);
                xml.writeAttribute("value", value);
            }
            xml.writeEndElement();
        }
        for (const JUnitTestCase &testCase : suite.cases)
            writeCase(xml, testCase);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
