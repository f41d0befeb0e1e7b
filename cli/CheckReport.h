#pragma once

// What `itembench check` reports: one line per check and a summary as
// text, one JSON object, or a JUnit file.

#include "JUnitXml.h"
#include "checks/Check.h"

#include <QJsonArray>
#include <QList>
#include <QString>

struct CheckOutcome {
    QString name;
    CheckResult result;
    qint64 durationMs = 0;
};

struct CheckSummary {
    int passed = 0;
    int failed = 0;
    int notApplicable = 0;
};

CheckSummary summarize(const QList<CheckOutcome> &outcomes);

// "name: passed — reason" lines, indented notes, then "N passed, M failed, K not applicable".
QString checkReportText(const QList<CheckOutcome> &outcomes);
QByteArray checkReportJson(const QString &library, HostKind hostKind, const QList<CheckOutcome> &outcomes,
                           int exitCode);
bool writeCheckJUnit(const QString &path, const QString &library, const QList<CheckOutcome> &outcomes,
                     QString *error);

// The pieces the reports of many modules share: the checks as a JSON
// array, and as JUnit test cases of the given class.
QJsonArray checkOutcomesJson(const QList<CheckOutcome> &outcomes);
QList<JUnitTestCase> checkJUnitCases(const QString &className, const QList<CheckOutcome> &outcomes);
// Writes a file whole or not at all, so a CI job never reads half of one.
bool writeReportFile(const QString &path, const QByteArray &bytes, QString *error);

// A result as it travels from a check's worker process to the command.
QByteArray checkResultToJson(const CheckResult &result);
CheckResult checkResultFromJson(const QByteArray &json, bool *ok);
