#pragma once

// The cases of a test file run, each as one `itembench run --format json`
// in a process of its own, scheduled over workers as `check` schedules its
// checks (WorkerPool.h): at most jobs at a time, one case per process.

#include "ItemTestFile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct CasePicture {
    QString label; // "as shown", "step 3"
    QString name;  // its file name in a report
    QByteArray png;
};

struct CaseResult {
    enum class Status {
        Passed,
        Failed,    // the module broke its contract or an expectation (7, 4)
        Error,     // it could not be tested to the end (3, 5, 6, the run's own process)
        WrongTest, // the test is what is wrong (2): a slip in the file, a step that could not be taken
        NotRun,    // stopped by a termination signal
    };
    Status status = Status::NotRun;
    int exitCode = 0;     // the run's, as `itembench run` gives it
    QJsonObject run;      // the run's JSON report, when it gave one
    QString message;      // the first finding, or why it has none
    QStringList findings; // all of them
    qint64 ms = 0;
    int cancelledBy = 0;   // NotRun: the signal, and whether the case had begun
    bool started = false;
    QList<CasePicture> pictures; // with pictures wanted
};

struct CaseRunSettings {
    int jobs = 1;
    bool verbose = false;
    bool pictures = false; // the window as shown and the screenshot steps' pictures, for a report
    bool show = false;     // the steps of the cases that have some on the display, as run --show
};

// Runs the cases named by index (those of the file that can run) and
// returns a result for each, in that order.
QList<CaseResult> runCases(const ItemTestFile &file, const QList<qsizetype> &indexes,
                           const CaseRunSettings &settings);

// "passed", "failed", "error", "wrong-test", "not-run".
QString caseStatusName(CaseResult::Status status);
