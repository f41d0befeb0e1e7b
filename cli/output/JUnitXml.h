#pragma once

// A JUnit XML document, the format CI systems display as test results:
// suites of test cases, each passed, failed, in error or skipped. Shared by
// `run` (a case per run) and `check` (a case per check).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

struct JUnitTestCase {
    // Failed: the module broke its contract. Error: it could not be tested
    // to the end (it crashed, hung or could not be loaded).
    enum class Outcome { Passed, Failed, Error, Skipped };
    QString className; // what is tested: the module
    QString name;
    double seconds = 0;
    Outcome outcome = Outcome::Passed;
    QString failureType; // the type of a failure or error, when there is one
    QString message;     // why it failed or was skipped, one short line
    QString details;     // what the message does not say; empty: no body
    QString systemOut;   // shown beside the case
};

struct JUnitSuite {
    QString name;
    QList<JUnitTestCase> cases;
    QList<std::pair<QString, QString>> properties; // <properties> of the suite
    QDateTime started;      // its timestamp; invalid: none
    double wallSeconds = -1; // from start to end; below 0: the sum of its cases
};

// <testsuites name="command"> holding one <testsuite name="suiteName">.
QByteArray junitDocument(const QString &command, const QString &suiteName, const QList<JUnitTestCase> &cases);
// <testsuites name="command"> holding the suites in their order;
// wallSeconds below 0: the sum of the suites' times.
QByteArray junitDocument(const QString &command, const QList<JUnitSuite> &suites, double wallSeconds = -1);

// path (a report page) as the JUnit file at junitPath names it: relative to
// the JUnit file's folder, so that a CI job's artifacts keep the link; to
// the working folder when the JUnit goes to a pipe or a device.
QString junitRelativePath(const QString &junitPath, const QString &path);

// The module as a JUnit class name: its file name, with the dots that
// report viewers would take for packages made underscores.
QString junitClassName(const QString &moduleFileName);
