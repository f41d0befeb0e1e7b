/*
 * Turns a finished run into the forms the command writes: the plain report, a JSON object and a
 * JUnit test case. All of them draw on the same FinishedRun, where outcome holds what happened in
 * the module and verdict holds how it was judged. What a run did not reach is written as JSON null
 * or left empty, so a reader can tell it from a real zero or an empty text. For JUnit, junitCase
 * first reduces each run to a JUnitCase, and junitXml later turns the collected cases into one
 * document.
 */
#include "RunOutput.h"

#include "CrashText.h"
#include "JUnitXml.h"

#include "AnsiCodePage.h"
#include "ItemRun.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// Keeps a null text apart from an empty one: the first becomes JSON null, the second "".
QJsonValue textValue(const HostText &text)
{
    return text.state == IHP_TEXT_NULL ? QJsonValue(QJsonValue::Null) : QJsonValue(text.text);
}

// A negative time marks a moment that was not recorded and becomes null; 0 is a real time and
// stays a number.
QJsonValue milliseconds(qint64 value)
{
    return value < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(double(value));
}

// Pads each part with zeros, giving for example 2024-03-05T09:07:02.045, the form --lesson-start
// takes.
QString lessonStartText(const TMyStartRecord &sr)
{
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(sr.idtSLYear, 4, 10, QLatin1Char('0'))
        .arg(sr.idtSLMonth, 2, 10, QLatin1Char('0'))
        .arg(sr.idtSLDay, 2, 10, QLatin1Char('0'))
        .arg(sr.idtSLHour, 2, 10, QLatin1Char('0'))
        .arg(sr.idtSLMin, 2, 10, QLatin1Char('0'))
        .arg(sr.idtSLSec, 2, 10, QLatin1Char('0'))
        .arg(sr.idtSLmSec, 3, 10, QLatin1Char('0'));
}

// Describes the records the run was made with, not the options, so the lesson start is there even
// when none was given. MyScript is held in the system's code page and has to be converted before
// it can go into JSON.
QJsonObject inputsJson(const TRecTest &r, const TMyStartRecord &sr)
{
    return QJsonObject{
        {"ID", r.ID},
        {"MyTestType", r.MyTestType},
        {"Text", r.Text},
        {"TestImageFN", r.TestImageFN},
        {"TestSoundFN", r.TestSoundFN},
        {"TestMovieFN", r.TestMovieFN},
        {"AnswersType", r.AnswersType},
        {"WeightTest", r.WeightTest},
        {"SecondsTO", r.SecondsTO},
        {"MyScript", AnsiCodePage::toWide(r.MyScript)},
        {"iidw1", r.iidw1},
        {"iidw2", r.iidw2},
        {"iCurSecForTO", sr.iCurSecForTO},
        {"myLessonType", sr.myLessonType},
        {"lessonStart", lessonStartText(sr)},
    };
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

// Any outcome without a case of its own is reported as "no-window".
QString answeredName(std::uint32_t outcome)
{
    switch (outcome) {
    case IHP_ANSWERED_PRESSED:
        return QStringLiteral("pressed");
    case IHP_ANSWERED_KEY:
        return QStringLiteral("key");
    case IHP_ANSWERED_CLOSED:
        return QStringLiteral("closed");
    case IHP_ANSWERED_REFUSED:
        return QStringLiteral("refused");
    default:
        return QStringLiteral("no-window");
    }
}


// The test for whether the result code and the getter values may be reported; reportText and
// runJson both go by it.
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
    // The lines are handed over one by one, and the newline is added here, after the last line
    // too.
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
    // True for a completed run, or for a host failure in a call after PrepareStartT. A failure in
    // PrepareAndShowModal with a load time of 120 counts; one in PrepareStartT itself does not,
    // and its return value is then written as null.
    const bool startReturned = done
        || (outcome.status == IsolatedRunOutcome::Status::HostFailed && outcome.loadedAtMs >= 0
            && failedCall != IHP_CALL_NONE && failedCall != IHP_CALL_LOAD && failedCall != IHP_CALL_PrepareStartT);
    // The keys of this object are present for each run, whatever its end; result, outcome and
    // getters are null unless the run completed.
    QJsonObject json{
        {"run", run.number},
        {"library", options.builtIn ? QJsonValue(QJsonValue::Null) : QJsonValue(options.library)},
        {"builtIn", options.builtIn},
        {"inputs", inputsJson(run.r, run.sr)},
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
    // The host key is left out for the built-in module rather than set to null.
    if (!options.builtIn)
        json.insert("host", hostKindName(outcome.hostKind));
    json.insert("answered", outcome.answerOutcome
                                ? QJsonValue(QJsonObject{{"outcome", answeredName(*outcome.answerOutcome)},
                                                         {"detail", outcome.answerDetail}})
                                : QJsonValue(QJsonValue::Null));
    // The exit code alone decides between null and a failure object, so the key is there in both
    // cases.
    if (run.verdict.exitCode == 0) {
        json.insert("failure", QJsonValue::Null);
    } else {
        // The reason is the first message and appears again in findings, which lists them all.
        // value(0) gives an empty string when there are no messages, where at(0) would be out of
        // range.
        QJsonObject failure{{"call", run.verdict.failingCall},
                            {"reason", run.verdict.messages.value(0)},
                            {"findings", QJsonArray::fromStringList(run.verdict.messages)}};
        // These two keys are added only when there is something to put in them.
        if (!outcome.missingEntryPoints.isEmpty())
            failure.insert("missingEntryPoints", QJsonArray::fromStringList(outcome.missingEntryPoints));
        if (outcome.failure.crash)
            failure.insert("crash", crashJson(*outcome.failure.crash));
        json.insert("failure", failure);
    }
    return json;
}

JUnitCase junitCase(const FinishedRun &run, const RunOptions &options)
{
    JUnitCase testCase;
    testCase.name = QStringLiteral("%1 --answer %2").arg(moduleName(options), options.answerName);
    // The number keeps the test names of repeated runs distinct, as in "a.so --answer ok #2". With
    // --repeat 1 there is no suffix.
    if (options.repeat > 1)
        testCase.name += QStringLiteral(" #%1").arg(run.number);
    // JUnit wants seconds: 1234 ms becomes 1.234, and a run with no recorded end counts as 0.
    testCase.seconds = run.outcome.endedAtMs < 0 ? 0.0 : double(run.outcome.endedAtMs) / 1000.0;
    testCase.status = run.verdict.status;
    testCase.message = run.verdict.messages.value(0);
    testCase.details = (run.verdict.messages + run.verdict.backtrace).join(u'\n');
    testCase.report = reportText(run);
    return testCase;
}

QByteArray junitXml(const QString &suiteName, const QList<JUnitCase> &cases)
{
    QList<JUnitTestCase> testCases;
    for (const JUnitCase &run : cases) {
        JUnitTestCase testCase;
        testCase.className = QStringLiteral("itembench.run");
        testCase.name = run.name;
        testCase.seconds = run.seconds;
        // The status text "passed" is what separates success from failure; any other status
        // becomes the failure type.
        if (run.status != QLatin1String("passed")) {
            testCase.outcome = JUnitTestCase::Outcome::Failed;
            testCase.failureType = run.status;
            testCase.message = run.message;
            testCase.details = run.details;
        }
        // Set for failed cases too, as a run can complete, and so have a report, without passing.
        testCase.systemOut = run.report;
        testCases << testCase;
    }
    return junitDocument(QStringLiteral("itembench run"), suiteName, testCases);
}
