#pragma once

#include "IsolatedRun.h"
#include "RunOptions.h"
#include "RunVerdict.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// One finished run, as the outputs describe it.
struct FinishedRun {
    int number = 1; // 1-based
    TRecTest r;
    TMyStartRecord sr{};
    IsolatedRunOutcome outcome;
    RunVerdict verdict;
    QString screenshotFile;    // where its picture was saved
    QString screenshotMissing; // why a picture asked for was not saved
};

// The sixteen report lines of a run that completed, each ending in "\n";
// empty for a run that did not.
QString reportText(const FinishedRun &run);

QJsonObject runJson(const FinishedRun &run, const RunOptions &options);

// What a JUnit file keeps of one run.
struct JUnitCase {
    QString name;
    double seconds = 0;
    QString status;  // as RunVerdict::status
    QString message; // first line of the verdict; empty when passed
    QString details; // every line of the verdict
    QString report;  // the report text
};
JUnitCase junitCase(const FinishedRun &run, const RunOptions &options);

// A JUnit XML document: one test suite named for the library, one test case
// per run, a failure element for each run that did not pass.
QByteArray junitXml(const QString &suiteName, const QList<JUnitCase> &cases);

// "linux", "windows-32", "windows-64": the host in the JSON outputs.
QString hostKindName(HostKind kind);

// The library's file name, or "built-in".
QString moduleName(const RunOptions &options);
