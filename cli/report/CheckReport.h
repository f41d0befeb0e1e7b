#pragma once

// What `itembench check` reports: one line per check and a summary as
// text, one JSON object, or a JUnit file.

#include "CheckOutcome.h"
#include "JUnitXml.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>

// "name: passed — reason" lines, indented notes, then "N passed, M failed, K not applicable".
QString checkReportText(const QList<CheckOutcome> &outcomes);
// The JSON report of one library; it carries the bench's version and the
// moment of the check.
QByteArray checkReportJson(const QString &library, HostKind hostKind, const QList<CheckOutcome> &outcomes,
                           int exitCode);
// The same for a library that could not be checked at all (exit 3).
QByteArray notLoadableJson(const QString &library, const QString &reason);

// The check of one library as it ran: when it started, how long it took
// from start to end, and why it could not run (exit 3), if so.
struct CheckRunTime {
    QDateTime started;
    double wallSeconds = 0;
    QString notLoadable;
    QString reportPage; // --report: the module's HTML page, as the JUnit suite's "report" property
};
bool writeCheckJUnit(const QString &path, const QString &library, const QList<CheckOutcome> &outcomes,
                     const CheckRunTime &run, QString *error);

// The pieces the reports of many modules share: the checks as a JSON
// array, and as JUnit test cases of the given class.
QJsonArray checkOutcomesJson(const QList<CheckOutcome> &outcomes);
QList<JUnitTestCase> checkJUnitCases(const QString &className, const QList<CheckOutcome> &outcomes);
// Writes a report file (OutputFile.h): a regular one whole or not at all,
// so a CI job never reads half of one; a FIFO or device written through.
bool writeReportFile(const QString &path, const QByteArray &bytes, QString *error);
