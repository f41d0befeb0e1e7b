#pragma once

// A JUnit XML document, the format CI systems display as test results: one
// suite of test cases, each passed, failed or skipped. Shared by `run` (a
// case per run) and `check` (a case per check).

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

struct JUnitTestCase {
    enum class Outcome { Passed, Failed, Skipped };
    QString className; // "itembench.run", "itembench.check"
    QString name;
    double seconds = 0;
    Outcome outcome = Outcome::Passed;
    QString failureType; // the type of a failure, when there is one
    QString message;     // why it failed or was skipped
    QString details;     // the text of a failure
    QString systemOut;   // shown beside the case
};

struct JUnitSuite {
    QString name;
    QList<JUnitTestCase> cases;
    QList<std::pair<QString, QString>> properties; // <properties> of the suite
};

// <testsuites name="command"> holding one <testsuite name="suiteName">.
QByteArray junitDocument(const QString &command, const QString &suiteName, const QList<JUnitTestCase> &cases);
// <testsuites name="command"> holding the suites in their order.
QByteArray junitDocument(const QString &command, const QList<JUnitSuite> &suites);
