/*
 * Turns a finished TestRun into what `itembench test` hands out: text, JSON, a JUnit document, or
 * a folder with an HTML report. Each form walks run.cases and reads the case from the test file
 * together with its CaseResult; the run is not changed. The step and expectation lines are built
 * once for JUnit and the report, and the total line once for the text and the report, so these
 * agree in wording. Whatever goes into the HTML from a case passes through htmlText first, apart
 * from the status words.
 */
#include "TestOutputs.h"

#include "Cancellation.h"
#include "JUnitXml.h"
#include "ModuleText.h"
#include "OutputFile.h"
#include "ReportStyle.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace {

// A short name for people: the file name without its folders. testJson gives the whole path
// instead, so two modules of the same name in different folders can be told apart there.
QString moduleOf(const ItemTestCase &testCase)
{
    return testCase.module.isEmpty() ? QStringLiteral("built-in") : QFileInfo(testCase.module).fileName();
}

// The wording for readers. testJson uses caseStatusName directly, so a change here does not alter
// the JSON.
QString statusText(CaseResult::Status status)
{
    return status == CaseResult::Status::WrongTest ? QStringLiteral("wrong test") : caseStatusName(status);
}

// The cases of each status, in the order of the total.
std::map<CaseResult::Status, int> counts(const TestRun &run)
{
    // A status that no case has gets no entry, so callers must allow for a missing one.
    std::map<CaseResult::Status, int> counted;
    for (const TestedCase &tested : run.cases)
        ++counted[tested.result.status];
    return counted;
}

} // namespace

// Reads the JSON of the case's run. A missing key gives an empty array, so a case without a run
// yields no lines rather than an error.
QStringList caseItemTestLines(const CaseResult &result)
{
    QStringList lines;
    const QJsonArray steps = result.run.value(QLatin1String("steps")).toArray();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QJsonObject step = steps.at(i).toObject();
        const QString detail = step.value(QLatin1String("detail")).toString();
        // Steps count from 1 for the reader. The three texts go in with one arg() call, which
        // replaces in a single pass, so a "%1" inside a step or its detail stays as it is.
        lines << QStringLiteral("step %1 (%2): %3%4")
                     .arg(i + 1)
                     .arg(step.value(QLatin1String("step")).toString(), step.value(QLatin1String("outcome")).toString(),
                          detail.isEmpty() ? QString() : QStringLiteral(", ") + detail);
    }
    for (const QJsonValue &value : result.run.value(QLatin1String("expectations")).toArray()) {
        const QJsonObject expectation = value.toObject();
        const QString text = expectation.value(QLatin1String("expectation")).toString();
        const QJsonValue met = expectation.value(QLatin1String("met"));
        // An explicit null marks an expectation that was not checked. A missing "met" is
        // undefined, not null, in Qt and would read as "not met", so whoever fills the run has to
        // write the null.
        if (met.isNull())
            lines << QStringLiteral("expect %1: not checked").arg(text);
        else
            lines << QStringLiteral("expect %1: %2 (it was %3)")
                         .arg(text, met.toBool() ? QStringLiteral("met") : QStringLiteral("not met"),
                              expectation.value(QLatin1String("actual")).toString());
    }
    return lines;
}

// The total, in the order of the list below rather than that of the map.
QString testSummary(const TestRun &run)
{
    QStringList parts;
    const auto counted = counts(run);
    for (const auto status : {CaseResult::Status::Passed, CaseResult::Status::Failed, CaseResult::Status::Error,
                              CaseResult::Status::WrongTest, CaseResult::Status::NotRun}) {
        const auto found = counted.find(status);
        // Passed and Failed are shown even at 0, the other statuses when a case has them. Three
        // passed cases give "3 cases:" with the counts 3 and 0 and nothing further.
        if (found != counted.end() || status == CaseResult::Status::Passed || status == CaseResult::Status::Failed)
            parts << QStringLiteral("%1 %2").arg(found == counted.end() ? 0 : found->second).arg(statusText(status));
    }
    return QStringLiteral("%1 case%2: %3")
        .arg(run.cases.size())
        .arg(run.cases.size() == 1 ? QString() : QStringLiteral("s"), parts.join(QStringLiteral(", ")));
}

QString testText(const TestRun &run)
{
    QString text;
    for (const TestedCase &tested : run.cases) {
        // Why one did not pass is on standard error, with its place.
        text += QStringLiteral("%1: %2\n").arg(tested.testCase->name, statusText(tested.result.status));
    }
    return text + testSummary(run) + u'\n';
}

QByteArray testJson(const TestRun &run)
{
    QJsonArray cases;
    for (const TestedCase &tested : run.cases) {
        const ItemTestCase &testCase = *tested.testCase;
        const CaseResult &result = tested.result;
        // A passed case has a null message and a case without run data a null run, so the keys are
        // present for every case and a reader need not test for them.
        cases.append(QJsonObject{
            {"name", testCase.name},
            {"line", testCase.line},
            {"module", testCase.module.isEmpty() ? QJsonValue(QStringLiteral("built-in")) : QJsonValue(testCase.module)},
            {"status", caseStatusName(result.status)},
            {"exitCode", result.exitCode},
            {"message", result.status == CaseResult::Status::Passed ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(result.message)},
            {"place", testCase.place},
            {"durationMs", double(result.ms)},
            {"run", result.run.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(result.run)},
        });
    }
    // Holds the statuses that occurred; unlike in testSummary, a count of 0 is left out, even for
    // passed and failed.
    QJsonObject summary;
    for (const auto &[status, count] : counts(run))
        summary.insert(caseStatusName(status), count);
    QJsonObject json{
        {"itembench", QStringLiteral(ITEMBENCH_VERSION)},
        {"timestamp", run.started.toUTC().toString(Qt::ISODateWithMs)},
        {"file", run.file->path},
        {"cases", cases},
        {"summary", summary},
        {"exitCode", run.exitCode},
        {"wallMs", double(run.wallMs)},
    };
    // The key is there only for a sharded run. The cases and counts above are those in run.cases.
    if (run.shard.given)
        json.insert("shard", QJsonObject{{"index", run.shard.index}, {"count", run.shard.count}});
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

// Maps each status to a JUnit outcome and failure type, then fills in message, details and output,
// and wraps the cases in a single suite.
QByteArray testJUnit(const TestRun &run)
{
    QList<JUnitTestCase> cases;
    for (const TestedCase &tested : run.cases) {
        const CaseResult &result = tested.result;
        JUnitTestCase junit;
        junit.className = junitClassName(moduleOf(*tested.testCase));
        junit.name = tested.testCase->name;
        // JUnit counts in seconds: 1500 ms become 1.5.
        junit.seconds = double(result.ms) / 1000.0;
        // The run's own status, when it has one, is the more exact failure type. It is empty when
        // there is no run data, and Failed then falls back to "contract" and Error to "error".
        const QString runStatus = result.run.value(QLatin1String("status")).toString();
        switch (result.status) {
        case CaseResult::Status::Passed:
            break;
        case CaseResult::Status::Failed:
            junit.outcome = JUnitTestCase::Outcome::Failed;
            junit.failureType = runStatus.isEmpty() ? QStringLiteral("contract") : runStatus;
            break;
        case CaseResult::Status::NotRun:
            // As run and check report a job cancelled: the case under way
            // an error, those not begun skipped.
            junit.outcome = result.started ? JUnitTestCase::Outcome::Error : JUnitTestCase::Outcome::Skipped;
            junit.failureType = result.started ? QStringLiteral("cancelled") : QString();
            break;
        case CaseResult::Status::WrongTest:
            junit.outcome = JUnitTestCase::Outcome::Error;
            junit.failureType = QStringLiteral("wrong-test");
            break;
        case CaseResult::Status::Error:
            junit.outcome = JUnitTestCase::Outcome::Error;
            junit.failureType = runStatus.isEmpty() ? QStringLiteral("error") : runStatus;
            break;
        }
        // A case cancelled under way names the signal in its message and moves its own message to
        // the details. One that never began takes the branch below and keeps its message as it is.
        if (result.status == CaseResult::Status::NotRun && result.started) {
            junit.message = QStringLiteral("cancelled by %1").arg(Cancellation::signalName(result.cancelledBy));
            junit.details = result.message;
        } else if (result.status != CaseResult::Status::Passed) {
            junit.message = result.message;
            // The details list the findings when there are several; with one or none they stay
            // unset and the message stands alone.
            if (result.findings.size() > 1)
                junit.details = result.findings.join(u'\n');
        }
        const QStringList lines = caseItemTestLines(result);
        // The place in the test file comes first, for passed cases too, so the output of a case
        // always leads back to its definition.
        junit.systemOut = QStringLiteral("%1\n").arg(tested.testCase->place)
            + (lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
        cases << junit;
    }
    JUnitSuite suite{QFileInfo(run.file->path).fileName(), cases, {}, run.started, double(run.wallMs) / 1000.0};
    // Lets the documents of parallel jobs be told apart, for example "2/4" for the second of four
    // parts.
    if (run.shard.given)
        suite.properties << std::pair{QStringLiteral("shard"), QStringLiteral("%1/%2").arg(run.shard.index).arg(run.shard.count)};
    return junitDocument(QStringLiteral("itembench test"), {suite}, double(run.wallMs) / 1000.0);
}

// Writes the pictures while it builds the page and index.html last, so the page is not written
// unless each picture it links to was. On a failure it returns false at once; pictures already
// written are not removed here.
bool writeTestReport(const TestRun &run, const QString &folderPath, QString *error)
{
    const std::optional<OutputFolder> folder = OutputFolder::open(folderPath, error);
    if (!folder)
        return false;
    // Cases that did not pass first, then the file's order.
    QList<const TestedCase *> ordered;
    for (const TestedCase &tested : run.cases) {
        if (tested.result.status != CaseResult::Status::Passed)
            ordered << &tested;
    }
    for (const TestedCase &tested : run.cases) {
        if (tested.result.status == CaseResult::Status::Passed)
            ordered << &tested;
    }
    QString rows;
    QString sections;
    for (const TestedCase *tested : ordered) {
        const CaseResult &result = tested->result;
        const bool passed = result.status == CaseResult::Status::Passed;
        // The style knows two kinds, so an error, a wrong test or a case not run is styled as
        // failed; the badge still gives the exact status.
        const QString kind = passed ? QStringLiteral("passed") : QStringLiteral("failed");
        const QString name = htmlText(tested->testCase->name);
        const QString badge = QStringLiteral("<span class=\"badge %1\">%2</span>").arg(kind, statusText(result.status));
        // One arg() call for all five values, so that a "%2" in a case's name or message is not
        // taken for a place to fill.
        rows += QStringLiteral("<tr class=\"%1\"><td class=\"check\">%2</td><td>%3</td><td class=\"status\">%4</td>"
                               "<td>%5</td></tr>\n")
                    .arg(kind, name, htmlText(moduleOf(*tested->testCase)), badge,
                         passed ? QString() : htmlText(result.message));
        QString pictures;
        for (const CasePicture &picture : result.pictures) {
            // Written under the same name that the page links to, relative to index.html, so the
            // folder can be moved as a whole.
            if (!folder->write(picture.name, picture.png, error))
                return false;
            pictures += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" alt=\"%2\"></a>"
                                       "<figcaption>%2</figcaption></figure>\n")
                            .arg(htmlText(picture.name), htmlText(picture.label));
        }
        QString lines;
        // The findings follow the step and expectation lines when the case did not pass. Each line
        // is escaped by itself and ends in a newline, which the pre element keeps.
        for (const QString &line : caseItemTestLines(result) + (passed ? QStringList() : result.findings))
            lines += htmlText(line) + u'\n';
        sections += QStringLiteral("<section class=\"check %1\"><h3>%2 %3</h3><p class=\"reason\">%4</p>\n"
                                   "<pre>%5</pre>\n<div class=\"pictures\">%6</div></section>\n")
                        .arg(kind, name, badge, htmlText(tested->testCase->place), lines, pictures);
    }
    // Goes by the exit code of the run, not by the counts, so the verdict's colour agrees with
    // what the command returns.
    const bool allPassed = run.exitCode == 0;
    // The style sheet, rows and sections are put in by a single arg() call too, as a percent sign
    // followed by a digit in them would otherwise be replaced.
    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<title>itembench test: %1</title>\n<style>%2</style></head><body>\n"
                       "<h1>%1</h1>\n<div class=\"verdict%3\"><p>%4</p></div>\n"
                       "<h2>Cases</h2>\n<table class=\"checks\"><thead><tr><th>Case</th><th>Module</th><th>Status</th>"
                       "<th>Why</th></tr></thead>\n<tbody>\n%5</tbody></table>\n%6"
                       "<footer>itembench test, %7</footer></body></html>\n")
            .arg(htmlText(QFileInfo(run.file->path).fileName()), reportStyleSheet(),
                 allPassed ? QString() : QStringLiteral(" failed"), htmlText(testSummary(run)), rows, sections,
                 reportTimeText(run.started));
    return folder->write(QStringLiteral("index.html"), page.toUtf8(), error);
}
