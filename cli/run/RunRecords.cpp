/*
 * Derives from one RunOptions the records, call arguments and host settings of a run. The item
 * record must be built first: runShowModalArgs takes the item's fields from it, not from the
 * options, so that both carry the same values. The start record may depend on the clock at the
 * moment of the call.
 */
#include "RunRecords.h"

#include "AnsiCodePage.h"
#include "ItemStepDriver.h"
#include "RunInputs.h"
#include "VerboseTrace.h"

#include <QDateTime>

#include <algorithm>

TRecTest runItemRecord(const RunOptions &options)
{
    TRecTest r = testRecordOf(options.inputs);
    // With no code page named, MyScript stays as testRecordOf encoded it.
    if (!options.codePage.isEmpty())
        r.MyScript = AnsiCodePage::fromWide(options.inputs.MyScript, options.codePage);
    r.iidw1 = options.iidw1;
    r.iidw2 = options.iidw2;
    return r;
}

TMyStartRecord runStartRecord(const RunOptions &options)
{
    TMyStartRecord sr = startRecordOf(options.inputs, itemdt::Now());
    if (options.lessonStart) {
        setLessonStart(sr, *options.lessonStart);
    } else if (options.lessonStartedBeforeRunMs) {
        // Counted back from now at each call: 3600000 puts the lesson's start one hour ago.
        const QDateTime at = QDateTime::currentDateTime().addMSecs(-*options.lessonStartedBeforeRunMs);
        setLessonStart(sr, LessonStart{at.date().year(), at.date().month(), at.date().day(), at.time().hour(),
                                       at.time().minute(), at.time().second(), at.time().msec()});
    }
    return sr;
}

ShowModalArgs runShowModalArgs(const TRecTest &r, const RunOptions &options)
{
    ShowModalArgs args;
    args.ID = r.ID;
    args.MyTestType = r.MyTestType;
    args.Text = r.Text;
    args.TestImageFN = r.TestImageFN;
    args.TestSoundFN = r.TestSoundFN;
    args.TestMovieFN = r.TestMovieFN;
    args.AnswersType = r.AnswersType;
    args.WeightTest = r.WeightTest;
    args.SecondsTO = r.SecondsTO;
    // Decoded with the page that runItemRecord encoded it in.
    args.MyScript = AnsiCodePage::toWide(r.MyScript, options.codePage);
    args.iidw1 = r.iidw1;
    args.iidw2 = r.iidw2;
    args.answer = options.answer;
    args.answerAfterMs = options.answerAfterMs;
    args.steps = options.steps;
    if (options.showSteps)
        args.stepPauseMs = kShownStepPauseMs;
    if (!options.screenshotPath.isEmpty())
        args.pictureAfterMs = options.screenshotAfterMs;
    args.pictureAtEnd = !options.endScreenshotPath.isEmpty();
    return args;
}

HostOptions runHostOptions(const RunOptions &options)
{
    HostOptions host;
    host.heartbeatIntervalMs = options.heartbeatMs;
    host.notRespondingAfterMs = options.notRespondingMs;
    // 0 leaves calls unlimited, yet the start below stays bounded: with hostStartMs 0 too, the
    // larger value is the default.
    host.callTimeoutMs = options.limit.ms;
    // A host's start is bounded even without a limit: no one answers it.
    host.startTimeoutMs = options.hostStartMs > 0 ? options.hostStartMs
                                                  : std::max(options.limit.ms, HostOptions::kDefaultStartTimeoutMs);
    if (options.verbose)
        host.trace = verboseTrace(QString());
    return host;
}
