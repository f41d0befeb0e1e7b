#pragma once

// What `itembench test` writes: a line per case and a total, one JSON
// object, a JUnit file with one test case per case, an HTML report with
// the pictures of each case's window.

#include "CaseRuns.h"
#include "CheckOptions.h"
#include "ItemTestFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A case of this shard as it ended: its result, or the slip that kept it
// from running (a wrong test).
struct TestedCase {
    const ItemTestCase *testCase = nullptr;
    CaseResult result;
};

struct TestRun {
    const ItemTestFile *file = nullptr;
    QList<TestedCase> cases;
    CheckShard shard;
    QDateTime started;
    qint64 wallMs = 0;
    int exitCode = 0;
};

// "the right river: passed", one a case, and the total.
QString testText(const TestRun &run);
// The total alone: "3 cases: 2 passed, 1 failed".
QString testSummary(const TestRun &run);
QByteArray testJson(const TestRun &run);
QByteArray testJUnit(const TestRun &run);

// The report folder: index.html and the pictures beside it; false with
// error set when it could not be written.
bool writeTestReport(const TestRun &run, const QString &folder, QString *error);

// The steps and expectations of a case's run, one a line, as JUnit's body shows them.
QStringList caseItemTestLines(const CaseResult &result);
