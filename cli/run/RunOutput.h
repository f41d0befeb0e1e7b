#pragma once

#include "IsolatedRun.h"
#include "JUnitXml.h"
#include "RunOptions.h"
#include "RunVerdict.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// One finished run, as the outputs describe it.
struct FinishedRun {
    int number = 1; // 1-based
    QDateTime started;
    TRecTest r;
    TMyStartRecord sr{};
    IsolatedRunOutcome outcome;
    RunVerdict verdict;
    QString screenshotFile;    // where its picture was saved
    QString screenshotMissing; // why a picture asked for was not saved
    QList<ExpectationCheck> expectationChecks; // one for each --expect, once the run completed
};

// The sixteen report lines of a run that completed, each ending in "\n";
// empty for a run that did not.
QString reportText(const FinishedRun &run);

QJsonObject runJson(const FinishedRun &run, const RunOptions &options);

// One run as a JUnit test case: a failure for a contract finding, an
// error for a run that could not get to its end.
JUnitTestCase junitCase(const FinishedRun &run, const RunOptions &options);

// "linux", "windows-32", "windows-64": the host in the JSON outputs.
QString hostKindName(HostKind kind);

// The library's file name, or "built-in".
QString moduleName(const RunOptions &options);
