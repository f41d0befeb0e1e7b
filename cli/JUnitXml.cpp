#include "JUnitXml.h"

#include <QXmlStreamWriter>

QByteArray junitDocument(const QString &command, const QString &suiteName, const QList<JUnitTestCase> &cases)
{
    int failures = 0;
    int skipped = 0;
    double seconds = 0;
    for (const JUnitTestCase &testCase : cases) {
        failures += testCase.outcome == JUnitTestCase::Outcome::Failed;
        skipped += testCase.outcome == JUnitTestCase::Outcome::Skipped;
        seconds += testCase.seconds;
    }
    const auto attributes = [&](QXmlStreamWriter &xml, const QString &name) {
        xml.writeAttribute("name", name);
        xml.writeAttribute("tests", QString::number(cases.size()));
        xml.writeAttribute("failures", QString::number(failures));
        xml.writeAttribute("errors", QStringLiteral("0"));
        xml.writeAttribute("skipped", QString::number(skipped));
        xml.writeAttribute("time", QString::number(seconds, 'f', 3));
    };

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("testsuites");
    attributes(xml, command);
    xml.writeStartElement("testsuite");
    attributes(xml, suiteName);
    for (const JUnitTestCase &testCase : cases) {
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
            xml.writeEmptyElement("skipped");
            xml.writeAttribute("message", testCase.message);
        }
        if (!testCase.systemOut.isEmpty())
            xml.writeTextElement("system-out", testCase.systemOut);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
