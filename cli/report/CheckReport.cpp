/*
 * Renders the outcomes of a library's checks as plain text, as JSON or as a JUnit file. The text
 * and JSON reports take their totals from summarize, while checkOutcomesJson and checkJUnitCases
 * turn the list into pieces that the whole reports wrap. A library that could not be loaded gets a
 * report too, from notLoadableJson or as an extra test case called "load". The text and JSON
 * functions return their result to the caller; writeCheckJUnit goes on to write its document
 * through writeReportFile.
 */
#include "CheckReport.h"

#include "Cancellation.h"
#include "JUnitXml.h"
#include "OutputFile.h"
#include "RunOutput.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The dash and reason are left out when there is no reason. An empty list still yields the summary
// line.
QString checkReportText(const QList<CheckOutcome> &outcomes)
{
    QString text;
    for (const CheckOutcome &outcome : outcomes) {
        text += QStringLiteral("%1: %2").arg(outcome.name, checkStatusText(outcome.result.status));
        if (!outcome.result.reason.isEmpty())
            text += QStringLiteral(" \u2014 ") + outcome.result.reason;
        text += QLatin1Char('\n');
        for (const QString &note : outcome.result.notes)
            text += QStringLiteral("  note: ") + note + QLatin1Char('\n');
    }
    const CheckSummary summary = summarize(outcomes);
    text += QStringLiteral("%1 passed, %2 failed, %3 not applicable\n")
                .arg(summary.passed)
                .arg(summary.failed)
                .arg(summary.notApplicable);
    return text;
}

// Reason and notes are present even when empty, so a reader can rely on the keys. Dividing by
// 1000.0 keeps fractions: 250 ms becomes 0.25, where an integer division would give 0.
QJsonArray checkOutcomesJson(const QList<CheckOutcome> &outcomes)
{
    QJsonArray checks;
    for (const CheckOutcome &outcome : outcomes) {
        checks.append(QJsonObject{
            {QStringLiteral("name"), outcome.name},
            {QStringLiteral("status"), checkStatusText(outcome.result.status)},
            {QStringLiteral("reason"), outcome.result.reason},
            {QStringLiteral("notes"), QJsonArray::fromStringList(outcome.result.notes)},
            {QStringLiteral("seconds"), outcome.durationMs / 1000.0},
        });
    }
    return checks;
}

// The exit code is the caller's and is not derived from the counts. QJsonObject sorts its keys, so
// the order written here is not the order in the output. ITEMBENCH_VERSION has to be a string
// literal for QStringLiteral to accept it.
QByteArray checkReportJson(const QString &library, HostKind hostKind, const QList<CheckOutcome> &outcomes,
                           int exitCode)
{
    const CheckSummary summary = summarize(outcomes);
    const QJsonObject report{
        {QStringLiteral("library"), library},
        {QStringLiteral("host"), hostKindName(hostKind)},
        {QStringLiteral("checks"), checkOutcomesJson(outcomes)},
        {QStringLiteral("passed"), summary.passed},
        {QStringLiteral("failed"), summary.failed},
        {QStringLiteral("notApplicable"), summary.notApplicable},
        {QStringLiteral("exitCode"), exitCode},
        {QStringLiteral("itembench"), QStringLiteral(ITEMBENCH_VERSION)},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

// Has the same keys as checkReportJson, with a null host, no checks and zero counts, and adds
// "error". A reader can thus treat both alike; a key added to one belongs in the other as well.
QByteArray notLoadableJson(const QString &library, const QString &reason)
{
    const QJsonObject report{
        {QStringLiteral("library"), library},
        {QStringLiteral("host"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("checks"), QJsonArray()},
        {QStringLiteral("passed"), 0},
        {QStringLiteral("failed"), 0},
        {QStringLiteral("notApplicable"), 0},
        {QStringLiteral("exitCode"), 3},
        {QStringLiteral("error"), reason},
        {QStringLiteral("itembench"), QStringLiteral(ITEMBENCH_VERSION)},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

// Gives one test case per outcome, in the same order. The reason becomes the message, and the
// notes go to details for a failure and to systemOut otherwise.
QList<JUnitTestCase> checkJUnitCases(const QString &className, const QList<CheckOutcome> &outcomes)
{
    QList<JUnitTestCase> cases;
    for (const CheckOutcome &outcome : outcomes) {
        JUnitTestCase testCase;
        testCase.className = className;
        testCase.name = outcome.name;
        testCase.seconds = outcome.durationMs / 1000.0;
        testCase.message = outcome.result.reason;
        const QString notes = outcome.result.notes.join(QLatin1Char('\n'));
        // Zero means not cancelled. A cancelled check is settled here without a look at its
        // status: its message is replaced by the signal's, the reason moves to details, and the
        // notes are not reported. The continue keeps the switch below from overwriting this.
        if (const int signal = outcome.result.cancelledBy) {
            // Cancelled by the CI system: the check under way is an
            // error, one not begun is left out, each saying why.
            const QString by = QStringLiteral("cancelled by %1").arg(Cancellation::signalName(signal));
            testCase.outcome = outcome.result.started ? JUnitTestCase::Outcome::Error : JUnitTestCase::Outcome::Skipped;
            testCase.failureType = QStringLiteral("cancelled");
            testCase.message = outcome.result.started ? by : QStringLiteral("not run: ") + by;
            testCase.details = outcome.result.reason;
            cases << testCase;
            continue;
        }
        switch (outcome.result.status) {
        case CheckStatus::Failed:
            // A host that crashed or hung kept the check from its end.
            testCase.outcome = outcome.result.hostFailed ? JUnitTestCase::Outcome::Error
                                                          : JUnitTestCase::Outcome::Failed;
            // The type tells a host that broke down from a module that broke a rule, so the two
            // can be told apart without reading the message.
            testCase.failureType = outcome.result.hostFailed ? QStringLiteral("host-failure")
                                                              : QStringLiteral("contract");
            testCase.details = notes;
            break;
        case CheckStatus::NotApplicable:
            testCase.outcome = JUnitTestCase::Outcome::Skipped;
            testCase.systemOut = notes;
            break;
        // Passed sets no outcome and leaves the one a new JUnitTestCase starts with.
        case CheckStatus::Passed:
            testCase.systemOut = notes;
            break;
        }
        cases << testCase;
    }
    return cases;
}

// The suite is named after the library's file name without its folder, and its cases get their
// class name from the same file name. Returns false with *error set if the file cannot be written.
bool writeCheckJUnit(const QString &path, const QString &library, const QList<CheckOutcome> &outcomes,
                     const CheckRunTime &run, QString *error)
{
    const QString fileName = QFileInfo(library).fileName();
    JUnitSuite suite{fileName, checkJUnitCases(junitClassName(fileName), outcomes), {}, run.started,
                     run.wallSeconds};
    // The property is added only when a page was named; junitRelativePath gets both paths to
    // express the page's place relative to this file.
    if (!run.reportPage.isEmpty())
        suite.properties << std::pair{QStringLiteral("report"), junitRelativePath(path, run.reportPage)};
    // Without this case a library that never loaded would leave an empty suite, which shows no
    // error. It is put in front of whatever outcomes were passed along.
    if (!run.notLoadable.isEmpty()) {
        JUnitTestCase load;
        load.className = junitClassName(fileName);
        load.name = QStringLiteral("load");
        load.outcome = JUnitTestCase::Outcome::Error;
        load.failureType = QStringLiteral("not-loadable");
        load.message = run.notLoadable;
        suite.cases.prepend(load);
    }
    return writeReportFile(path, junitDocument(QStringLiteral("itembench check"), {suite}, run.wallSeconds), error);
}

// Going through writeOutputFile brings its path tests along: a report aimed at a folder or at a
// kept file is refused before anything is written.
bool writeReportFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeOutputFile(path, bytes, error);
}
