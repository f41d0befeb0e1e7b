/*
 * Turns a finished run into its outputs: the text report, a JSON object and a JUnit test case. All
 * three read the same FinishedRun, whose verdict is already settled, and none judges the run
 * again. The module's result and getter values count only for a completed run, so completed()
 * guards them: otherwise the report is empty and the JSON fields are null. junitCase builds on
 * reportText for its system output. In the JSON, keys that belong to an option, such as the
 * screenshot or the steps, appear only when that option was used.
 */
#include "RunOutput.h"

#include "Cancellation.h"
#include "HostFrameText.h"
#include "ExitCodes.h"
#include "InputsRecord.h"
#include "CrashReportText.h"
#include "AnsiCodePage.h"
#include "ItemRun.h"
#include "ItemTestVerdict.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// A null text becomes JSON null, so that a reader can tell it from an empty text, which stays a
// string.
QJsonValue textValue(const HostText &text)
{
    return text.state == IHP_TEXT_NULL ? QJsonValue(QJsonValue::Null) : QJsonValue(text.text);
}

// A negative time means the moment was never reached and becomes null: -1 gives null, 0 gives 0,
// 1250 gives 1250. JSON numbers are doubles, hence the conversion.
QJsonValue milliseconds(qint64 value)
{
    return value < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(double(value));
}

// Works from the records the run was given, not from the options, so the JSON shows the start time
// that was really sent.
QJsonObject inputsJson(const TRecTest &r, const TMyStartRecord &sr, const QByteArray &codePage)
{
    // Copied field by field: a new field of the item record must be added here too, or the JSON
    // will not carry the run's value.
    InputsRecord record;
    record.item.ID = r.ID;
    record.item.MyTestType = r.MyTestType;
    record.item.Text = r.Text;
    record.item.TestImageFN = r.TestImageFN;
    record.item.TestSoundFN = r.TestSoundFN;
    record.item.TestMovieFN = r.TestMovieFN;
    record.item.AnswersType = r.AnswersType;
    record.item.WeightTest = r.WeightTest;
    record.item.SecondsTO = r.SecondsTO;
    // The item record holds MyScript encoded in the code page. It must be decoded with the page it
    // was encoded with, or characters outside ASCII come out wrong.
    record.item.MyScript = AnsiCodePage::toWide(r.MyScript, codePage);
    record.item.iidw1 = r.iidw1;
    record.item.iidw2 = r.iidw2;
    record.start = sr;
    return inputsRecordJson(record);
}

QJsonObject gettersJson(const RunValues &values)
{
    return QJsonObject{
        {"GetMyQuestion", textValue(values.question)},
        {"GetMyScriptForReturn", textValue(values.scriptForReturn)},
        {"GetMyReturnIntValue1", values.returnIntValue1},
        {"GetMyReturnIntValue2", values.returnIntValue2},
        {"GetMyEntAnswer", textValue(values.entAnswer)},
        {"GetMyCorrectAnswer", textValue(values.correctAnswer)},
        {"GetMyResult", values.result},
    };
}



bool completed(const FinishedRun &run)
{
    return run.outcome.status == IsolatedRunOutcome::Status::Completed;
}

} // namespace

QString moduleName(const RunOptions &options)
{
    return options.builtIn ? QStringLiteral("built-in") : QFileInfo(options.library).fileName();
}

QString hostKindName(HostKind kind)
{
    switch (kind) {
    case HostKind::Windows32:
        return QStringLiteral("windows-32");
    case HostKind::Windows64:
        return QStringLiteral("windows-64");
    default:
        return QStringLiteral("linux");
    }
}

QString reportText(const FinishedRun &run)
{
    if (!completed(run))
        return QString();
    QString text;
    // The writer hands over lines without their ends; the newline is added here, after the last
    // line too.
    writeRunReport(run.outcome.mmodres, run.outcome.values, [&text](const QString &line) {
        text += line;
        text += u'\n';
    });
    return text;
}

QJsonObject runJson(const FinishedRun &run, const RunOptions &options)
{
    const IsolatedRunOutcome &outcome = run.outcome;
    const bool done = completed(run);
    // PrepareStartT answered when the run got past it.
    const int failedCall = outcome.failure.call;
    // A host that failed in PrepareAndShowModal after loading still has the start's return value
    // to show. One that failed while loading or inside PrepareStartT gets null, not a number the
    // module never returned.
    const bool startReturned = done
        || (outcome.status == IsolatedRunOutcome::Status::HostFailed && outcome.loadedAtMs >= 0
            && failedCall != IHP_CALL_NONE && failedCall != IHP_CALL_LOAD && failedCall != IHP_CALL_PrepareStartT);
    QJsonObject json{
        {"itembench", QStringLiteral(ITEMBENCH_VERSION)},
        {"timestamp", run.started.toUTC().toString(Qt::ISODateWithMs)},
        {"run", run.number},
        {"library", options.builtIn ? QJsonValue(QJsonValue::Null) : QJsonValue(options.library)},
        {"builtIn", options.builtIn},
        {"inputs", inputsJson(run.r, run.sr, options.codePage)},
        {"answer", options.answerName},
        {"answerAfterMs", double(options.answerAfterMs)},
        {"status", run.verdict.status},
        {"exitCode", run.verdict.exitCode},
        {"PrepareStartT", startReturned ? QJsonValue(outcome.startReturn) : QJsonValue(QJsonValue::Null)},
        {"result", done ? QJsonValue(outcome.mmodres) : QJsonValue(QJsonValue::Null)},
        {"outcome", done ? QJsonValue(outcomeLine(outcome.mmodres)) : QJsonValue(QJsonValue::Null)},
        {"getters", done ? QJsonValue(gettersJson(outcome.values)) : QJsonValue(QJsonValue::Null)},
        {"timings", QJsonObject{{"loadedMs", milliseconds(outcome.loadedAtMs)},
                                {"windowShownMs", milliseconds(outcome.windowShownAtMs)},
                                {"endedMs", milliseconds(outcome.endedAtMs)}}},
    };
    if (!options.builtIn)
        json.insert("host", hostKindName(outcome.hostKind));
    json.insert("answered", outcome.answerOutcome
                                ? QJsonValue(QJsonObject{{"outcome", ihp::answeredName(*outcome.answerOutcome)},
                                                         {"detail", outcome.answerDetail}})
                                : QJsonValue(QJsonValue::Null));
    if (!options.screenshotPath.isEmpty()) {
        // A picture that was asked for but not saved keeps its key, with a null file and the
        // reason. The size is given only along with a saved file.
        json.insert("screenshot",
                    run.screenshotFile.isEmpty()
                        ? QJsonObject{{"file", QJsonValue::Null}, {"reason", run.screenshotMissing}}
                        : QJsonObject{{"file", run.screenshotFile},
                                      {"width", outcome.windowPicture.width()},
                                      {"height", outcome.windowPicture.height()}});
    }
    if (!options.steps.isEmpty())
        json.insert("steps", stepsJson(outcome, options.steps));
    if (!options.expectations.isEmpty())
        json.insert("expectations", expectationsJson(options.expectations, run.expectationChecks));
    if (run.verdict.exitCode == 0) {
        json.insert("failure", QJsonValue::Null);
    } else {
        // The reason repeats the first finding for readers that want one line; value(0) gives an
        // empty string when the list is empty.
        QJsonObject failure{{"call", run.verdict.failingCall},
                            {"reason", run.verdict.messages.value(0)},
                            {"findings", QJsonArray::fromStringList(run.verdict.messages)}};
        if (!outcome.missingEntryPoints.isEmpty())
            failure.insert("missingEntryPoints", QJsonArray::fromStringList(outcome.missingEntryPoints));
        if (outcome.failure.crash)
            failure.insert("crash", crashJson(*outcome.failure.crash));
        json.insert("failure", failure);
    }
    return json;
}

JUnitTestCase junitCase(const FinishedRun &run, const RunOptions &options)
{
    JUnitTestCase testCase;
    testCase.className = junitClassName(moduleName(options));
    testCase.name = QStringLiteral("%1 --answer %2").arg(moduleName(options), options.answerName);
    // Repeated runs need distinct names, or a report reader could take them for one test: the
    // third of five ends in " #3".
    if (options.repeat > 1)
        testCase.name += QStringLiteral(" #%1").arg(run.number);
    // A run without an end time counts as 0 seconds; 2500 ms become 2.5.
    testCase.seconds = run.outcome.endedAtMs < 0 ? 0.0 : double(run.outcome.endedAtMs) / 1000.0;
    const RunVerdict &verdict = run.verdict;
    // The status is tested as well as the failure kind: when the verdict carries another status,
    // the general branch below words the case, so that type and message agree.
    if (run.outcome.failure.kind == HostFailure::Kind::Cancelled && verdict.status == QLatin1String("cancelled")) {
        // What a CI system shows for a job it cancelled itself: short,
        // with the signal; where the run was, in the body.
        testCase.outcome = JUnitTestCase::Outcome::Error;
        testCase.failureType = verdict.status;
        testCase.message = QStringLiteral("cancelled by %1").arg(Cancellation::signalName(run.outcome.failure.signal));
        testCase.details = (verdict.messages + verdict.backtrace).join(u'\n');
    } else if (verdict.exitCode != 0) {
        // A broken contract or a missing entry point is a test failure; other non-zero exits, such
        // as a crash or a hang, are errors.
        const bool brokeContract = verdict.exitCode == ExitContract || verdict.exitCode == ExitMissingEntryPoints;
        testCase.outcome = brokeContract ? JUnitTestCase::Outcome::Failed : JUnitTestCase::Outcome::Error;
        testCase.failureType = verdict.status;
        testCase.message = verdict.messages.value(0);
        // The first finding is the message; the body lists them all, and
        // the crash's backtrace, when there is more.
        const QStringList detail = verdict.messages + verdict.backtrace;
        if (detail.size() > 1)
            testCase.details = detail.join(u'\n');
    }
    // The report is empty for a run that did not complete, but step and expectation lines are
    // still added below if there are some.
    testCase.systemOut = reportText(run);
    const QStringList itemTest = itemTestLines(run.outcome, options.steps, options.expectations, run.expectationChecks);
    if (!itemTest.isEmpty())
        testCase.systemOut += itemTest.join(u'\n') + u'\n';
    return testCase;
}
