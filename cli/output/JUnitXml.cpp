/*
 * Builds a JUnit report in memory and returns its bytes; writing them out is left to the caller.
 * The one-suite junitDocument wraps its cases in a suite and calls the other, which goes over the
 * suites twice: first to sum them, because the root's attributes come before its children, then to
 * write each with its own totals. Texts pass through xmlSafeText on the way, so a unit that XML
 * forbids cannot spoil the document.
 */
#include "JUnitXml.h"

#include "ModuleText.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QXmlStreamWriter>

namespace {

struct Totals {
    qsizetype tests = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    double seconds = 0;

    // Adds to what is there, so one Totals can gather several suites. Each comparison counts as 0
    // or 1; a passed case raises only tests and seconds.
    void add(const QList<JUnitTestCase> &cases)
    {
        tests += cases.size();
        for (const JUnitTestCase &testCase : cases) {
            failures += testCase.outcome == JUnitTestCase::Outcome::Failed;
            errors += testCase.outcome == JUnitTestCase::Outcome::Error;
            skipped += testCase.outcome == JUnitTestCase::Outcome::Skipped;
            seconds += testCase.seconds;
        }
    }
};

void writeTotals(QXmlStreamWriter &xml, const QString &name, const Totals &totals)
{
    xml.writeAttribute("name", xmlSafeText(name));
    xml.writeAttribute("tests", QString::number(totals.tests));
    xml.writeAttribute("failures", QString::number(totals.failures));
    xml.writeAttribute("errors", QString::number(totals.errors));
    xml.writeAttribute("skipped", QString::number(totals.skipped));
    xml.writeAttribute("time", QString::number(totals.seconds, 'f', 3));
}

// A passed case gets no child element for its outcome, which is how JUnit readers know it passed.
void writeCase(QXmlStreamWriter &xml, const JUnitTestCase &testCase)
{
    xml.writeStartElement("testcase");
    xml.writeAttribute("classname", xmlSafeText(testCase.className));
    xml.writeAttribute("name", xmlSafeText(testCase.name));
    xml.writeAttribute("time", QString::number(testCase.seconds, 'f', 3));
    switch (testCase.outcome) {
    case JUnitTestCase::Outcome::Failed:
    case JUnitTestCase::Outcome::Error:
        xml.writeStartElement(testCase.outcome == JUnitTestCase::Outcome::Failed ? "failure" : "error");
        if (!testCase.failureType.isEmpty())
            xml.writeAttribute("type", xmlSafeText(testCase.failureType));
        xml.writeAttribute("message", xmlSafeText(testCase.message));
        // Viewers show both: the body only for what the message leaves out.
        if (!testCase.details.isEmpty() && testCase.details != testCase.message)
            xml.writeCharacters(xmlSafeText(testCase.details));
        xml.writeEndElement();
        break;
    case JUnitTestCase::Outcome::Skipped:
        // An empty element still takes attributes until the next write, and it needs no
        // writeEndElement().
        xml.writeEmptyElement("skipped");
        xml.writeAttribute("message", xmlSafeText(testCase.message));
        break;
    case JUnitTestCase::Outcome::Passed:
        break;
    }
    if (!testCase.systemOut.isEmpty())
        xml.writeTextElement("system-out", xmlSafeText(testCase.systemOut));
    xml.writeEndElement();
}

} // namespace

QString junitRelativePath(const QString &junitPath, const QString &path)
{
    const QFileInfo junit(junitPath);
    // A pipe or device has no folder worth linking from. A JUnit file that does not exist yet
    // counts as a regular one.
    const QDir base = junit.exists() && !junit.isFile() ? QDir::current() : junit.absoluteDir();
    // With the JUnit at /out/junit.xml, /out/pages/a.html becomes pages/a.html.
    return QDir::cleanPath(base.relativeFilePath(QFileInfo(path).absoluteFilePath()));
}

// "item.v2.dll" becomes "item_v2_dll".
QString junitClassName(const QString &moduleFileName)
{
    QString name = moduleFileName;
    name.replace(u'.', u'_');
    return name;
}

QByteArray junitDocument(const QString &command, const QString &suiteName, const QList<JUnitTestCase> &cases)
{
    // The -1 leaves the suite without a wall time, so its time is the sum of its cases.
    return junitDocument(command, QList<JUnitSuite>{JUnitSuite{suiteName, cases, {}, {}, -1}});
}

QByteArray junitDocument(const QString &command, const QList<JUnitSuite> &suites, double wallSeconds)
{
    Totals all;
    double suiteSeconds = 0;
    for (const JUnitSuite &suite : suites) {
        Totals totals;
        totals.add(suite.cases);
        // Two cases of 2 s that ran side by side in a suite of 2.5 s wall time add 2.5 here, not
        // 4.
        suiteSeconds += suite.wallSeconds >= 0 ? suite.wallSeconds : totals.seconds;
        all.add(suite.cases);
    }
    // Replaces the plain sum of case times that add() gathered; only the counts of all are kept
    // from it.
    all.seconds = wallSeconds >= 0 ? wallSeconds : suiteSeconds;
    const QString hostname = QSysInfo::machineHostName();

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("testsuites");
    writeTotals(xml, command, all);
    for (const JUnitSuite &suite : suites) {
        Totals totals;
        totals.add(suite.cases);
        // Cases that ran side by side: the suite took its wall time, not their sum.
        if (suite.wallSeconds >= 0)
            totals.seconds = suite.wallSeconds;
        xml.writeStartElement("testsuite");
        // Attributes have to be written before the first child: the writer closes the start tag as
        // soon as an element follows.
        writeTotals(xml, suite.name, totals);
        // The schema's timestamp is local time without a zone.
        if (suite.started.isValid())
            xml.writeAttribute("timestamp", suite.started.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        xml.writeAttribute("hostname", xmlSafeText(hostname));
        if (!suite.properties.isEmpty()) {
            xml.writeStartElement("properties");
            for (const auto &[name, value] : suite.properties) {
                xml.writeEmptyElement("property");
                xml.writeAttribute("name", xmlSafeText(name));
                xml.writeAttribute("value", xmlSafeText(value));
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
