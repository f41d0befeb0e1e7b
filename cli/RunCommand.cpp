/*
 * Runs a module one or more times and reports each run as text or JSON, with pictures and a JUnit
 * file if asked for. runRunCommand parses the arguments, prepares the environment and the
 * application object, and hands over to RunSeries. For each run, RunSeries::exec gets a host
 * ready, makes and judges the run, saves its pictures and then reports it. The reports gather the
 * exit status, the counts for the summary and the JUnit cases, which are used after the last run.
 */
#include "RunCommand.h"

#include "AnsiCodePage.h"
#include "BuiltInRun.h"
#include "Cancellation.h"
#include "ExitCodes.h"
#include "OffscreenPlatform.h"
#include "InputsRecord.h"
#include "IsolatedRun.h"
#include "ItemTestVerdict.h"
#include "LeftoverProcesses.h"
#include "ModuleText.h"
#include "ModuleFormat.h"
#include "ConsoleOutput.h"
#include "OutputFile.h"
#include "PlatformWarningFilter.h"
#include "RunOptions.h"
#include "RunOutput.h"
#include "RunRecords.h"
#include "SystemMessages.h"
#include "VerboseTrace.h"
#include "WindowPicture.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <memory>

namespace {

const QString kPrefix = QStringLiteral("itembench run: ");

// Runs the command one run after the other, writing each as it ends.
class RunSeries {
public:
    // The options are kept by reference and must outlive the series. The host options are worked
    // out once and serve every launch.
    explicit RunSeries(const RunOptions &options)
        : options_(options)
        , host_(runHostOptions(options))
    {
        clock_.start();
    }

    int exec()
    {
        // Depends on whether a repeat count was given, not on its size: one run asked for
        // explicitly still comes as an array, so a script gets the same shape for any count.
        const bool jsonArray = options_.format == RunOptions::Format::Json && options_.repeatGiven;
        if (jsonArray)
            writeOut(QStringLiteral("[\n"));
        // The first host gets its toolkit up while the inputs are gathered.
        std::unique_ptr<ItemHostSession> warmHost = launchHost();
        // Cancellation is looked at before each run. A run already under way when the signal comes
        // is still judged and reported.
        for (int number = 1; number <= options_.repeat && !Cancellation::isRequested(); ++number) {
            std::unique_ptr<ItemHostSession> host = std::move(warmHost);
            // With three runs, host 1 starts before the loop, host 2 as run 1 begins and host 3 as
            // run 2 begins; the last run starts none.
            if (number < options_.repeat)
                warmHost = launchHost(); // each run a fresh host, started ahead
            FinishedRun run = runOnce(number, std::move(host));
            // Pictures come before the report, because saveScreenshot notes in the run where its
            // picture went or why there is none.
            saveScreenshot(run);
            saveStepPictures(run);
            saveEndPicture(run);
            report(run, jsonArray && number > 1);
        }
        if (jsonArray)
            writeOut(QStringLiteral("\n]\n"));
        // A series stopped early can still hold a host that was started ahead for a run that will
        // not come.
        warmHost.reset();
        // Stopped by a signal: what has finished is reported all the same,
        // and the status says it was stopped, whatever the runs found.
        if (const int signal = Cancellation::signalNumber())
            exitCode_ = Cancellation::exitStatusFor(signal);
        if (options_.repeatGiven)
            writeErrorLine(kPrefix, summary());
        // writeJUnit stands before the status test so that the file is written after failed runs
        // too; its own failure counts only if all else went well.
        if (!options_.junitPath.isEmpty() && !writeJUnit() && exitCode_ == ExitOk)
            exitCode_ = ExitWriteFailed;
        return exitCode_;
    }

private:
    // When the item window's picture is to be taken, how long after it appeared.
    std::optional<std::uint32_t> pictureAfterMs() const
    {
        // No value means that no picture is wanted, which differs from a delay of 0.
        if (options_.screenshotPath.isEmpty())
            return std::nullopt;
        return options_.screenshotAfterMs;
    }

    // Gives null when the module runs in this process or its file kind cannot be told. In the
    // second case runOnce still makes the isolated run, which has to report the trouble.
    std::unique_ptr<ItemHostSession> launchHost() const
    {
        if (options_.builtIn || options_.inProcess)
            return nullptr;
        QString reason;
        const std::optional<HostKind> kind = hostKindOfFile(QFileInfo(options_.library).absoluteFilePath(), &reason);
        return kind ? ItemHostSession::launch(*kind, host_) : nullptr;
    }

    // Makes one run by one of three ways, then judges it. Both records are built anew, so nothing
    // a module does to them reaches the next run.
    FinishedRun runOnce(int number, std::unique_ptr<ItemHostSession> host) const
    {
        FinishedRun run;
        run.number = number;
        run.started = QDateTime::currentDateTime();
        run.r = runItemRecord(options_);
        run.sr = runStartRecord(options_);

        if (options_.builtIn) {
            run.outcome = runBuiltIn(run.r, run.sr, options_.answer, options_.answerAfterMs, options_.limit.ms,
                                     pictureAfterMs(), options_.steps);
        } else if (options_.inProcess) {
            run.outcome = runLibraryInProcess(QFileInfo(options_.library).absoluteFilePath(), run.r, run.sr,
                                              options_.answer, options_.answerAfterMs, options_.limit.ms,
                                              pictureAfterMs(), options_.steps);
        } else {
            IsolatedRunRequest request;
            request.libraryPath = options_.library;
            request.start = run.sr;
            request.item = runShowModalArgs(run.r, options_);
            request.host = host_;
            run.outcome = runIsolated(request, std::move(host));
        }
        const RunInputs &inputs = options_.inputs;
        // A lone surrogate is half of a UTF-16 pair and no valid character. The judge is told when
        // one of these texts held one, as it bears on how the outcome is read.
        const QString sent[] = {inputs.Text, inputs.TestImageFN, inputs.TestSoundFN, inputs.TestMovieFN,
                                inputs.MyScript};
        const bool sentLoneSurrogate = std::any_of(std::begin(sent), std::end(sent), [](const QString &text) {
            return loneSurrogateAt(text).has_value();
        });
        const TMyStartRecord &sr = run.sr;
        // A date such as 31 February or an hour of 25 makes the start invalid, and the judge then
        // gets an empty text instead of a time.
        const bool validStart = QDate(sr.idtSLYear, sr.idtSLMonth, sr.idtSLDay).isValid()
            && QTime(sr.idtSLHour, sr.idtSLMin, sr.idtSLSec, sr.idtSLmSec).isValid();
        run.verdict = judgeRun(run.outcome, options_.builtIn ? QStringLiteral("the in-built module") : options_.library,
                               options_.limit, sentLoneSurrogate, validStart ? lessonStartText(sr) : QString());
        // Comes after judgeRun because it works on the verdict made there, with the steps and
        // expectations of the test.
        judgeItemTest(run.outcome, options_.steps, options_.expectations, run.verdict, run.expectationChecks);
        return run;
    }

    // Saves the run's picture of its item window, or says why there is none.
    void saveScreenshot(FinishedRun &run)
    {
        // A run that did not complete gets no word about its picture; its verdict tells what
        // happened.
        if (options_.screenshotPath.isEmpty() || run.outcome.status != IsolatedRunOutcome::Status::Completed)
            return;
        // The run's number is put before messages only when there are several runs to tell apart.
        const QString which = options_.repeat > 1 ? QStringLiteral("run %1: ").arg(run.number) : QString();
        const IsolatedRunOutcome &outcome = run.outcome;
        if (outcome.windowPicture.isNull()) {
            // If the host gave no reason, the missing picture is put down to there having been no
            // window.
            run.screenshotMissing = noPictureText(outcome.noPicture.value_or(IHP_NO_PICTURE_NO_WINDOW),
                                                  outcome.noPictureDetail);
            writeErrorLine(kPrefix, which + QStringLiteral("no screenshot: ") + run.screenshotMissing);
            return;
        }
        const QString path = numberedPicturePath(options_.screenshotPath, run.number, options_.repeat);
        QString error;
        if (!savePng(outcome.windowPicture, path, &error)) {
            run.screenshotMissing = QStringLiteral("cannot write %1: %2").arg(path, error);
            writeErrorLine(kPrefix, which + run.screenshotMissing);
            // The first status other than success stays, here as in the other places that set
            // exitCode_.
            if (exitCode_ == ExitOk)
                exitCode_ = ExitWriteFailed;
            return;
        }
        // Set only once the picture is on disk, so a run has either a file or a reason for its
        // absence, not both.
        run.screenshotFile = path;
        writeErrorLine(kPrefix, which + QStringLiteral("screenshot of the item window (%1x%2) saved to %3")
                                    .arg(outcome.windowPicture.width())
                                    .arg(outcome.windowPicture.height())
                                    .arg(path));
    }

    // The pictures of screenshot steps, each where its step names it.
    void saveStepPictures(const FinishedRun &run)
    {
        const QString which = options_.repeat > 1 ? QStringLiteral("run %1: ").arg(run.number) : QString();
        // Bounded by both lists, since a run that ended early may have fewer outcomes than there
        // were steps.
        for (qsizetype i = 0; i < run.outcome.steps.size() && i < options_.steps.size(); ++i) {
            const QImage &picture = run.outcome.steps.at(i).picture;
            const QString file = screenshotStepFile(options_.steps.at(i));
            if (picture.isNull() || file.isEmpty())
                continue;
            const QString path = numberedPicturePath(file, run.number, options_.repeat);
            QString error;
            if (!savePng(picture, path, &error)) {
                // Steps are counted from 1 in messages. A failed write does not end the loop, so
                // the later pictures are still saved.
                writeErrorLine(kPrefix, which + QStringLiteral("step %1: cannot write %2: %3").arg(i + 1).arg(path, error));
                if (exitCode_ == ExitOk)
                    exitCode_ = ExitWriteFailed;
            }
        }
    }

    // The window as it ended, when the host took it.
    void saveEndPicture(const FinishedRun &run)
    {
        const QImage &picture = run.outcome.endPicture;
        // A missing end picture is passed over without a message, unlike a missing screenshot.
        if (options_.endScreenshotPath.isEmpty() || picture.isNull())
            return;
        const QString path = numberedPicturePath(options_.endScreenshotPath, run.number, options_.repeat);
        QString error;
        if (!savePng(picture, path, &error)) {
            writeErrorLine(kPrefix, QStringLiteral("cannot write %1: %2").arg(path, error));
            if (exitCode_ == ExitOk)
                exitCode_ = ExitWriteFailed;
        }
    }

    void report(const FinishedRun &run, bool separate)
    {
        if (options_.format == RunOptions::Format::Json) {
            QByteArray json = QJsonDocument(runJson(run, options_)).toJson(QJsonDocument::Indented);
            // Indented JSON ends in a line break. Without it the comma of the next run, or the
            // line break before the closing bracket, follows the brace directly.
            if (options_.repeatGiven)
                json.chop(1); // the array puts its own separators
            writeOut((separate ? QStringLiteral(",\n") : QString()) + QString::fromUtf8(json));
        } else {
            writeOut(reportText(run));
        }
        const QString which = options_.repeat > 1 ? QStringLiteral("run %1: ").arg(run.number) : QString();
        // Messages go to standard error, so standard output remains whole JSON even when a run
        // failed.
        for (const QString &message : run.verdict.messages)
            writeErrorLine(kPrefix, which + message);
        if (!run.verdict.backtrace.isEmpty()) {
            writeErrorLine(kPrefix, which + QStringLiteral("backtrace of the crashed thread:"));
            for (const QString &frame : run.verdict.backtrace)
                writeErrorLine(kPrefix, which + QStringLiteral("  ") + frame);
        }

        // The first failure decides: runs that end with 0, 1 and 0 give 1, and a later failure of
        // another kind does not replace it.
        if (exitCode_ == ExitOk)
            exitCode_ = run.verdict.exitCode;
        ++statusCounts_[run.verdict.status];
        if (!options_.junitPath.isEmpty())
            junitCases_ << junitCase(run, options_);
    }

    // Counts the runs by status in a fixed order and leaves out those that did not occur. Stopped
    // after two good runs of five, it says "2 passed, 3 not made".
    QString summary() const
    {
        QStringList parts;
        int runs = 0;
        // These words have to match the ones in verdict.status. A run with a word not listed here
        // would be counted as not made.
        for (const char *status : {"passed", "contract", "step-failed", "crashed", "hung", "missing-entry-points",
                                   "not-loadable", "unsupported", "cancelled"}) {
            const auto found = statusCounts_.find(QLatin1String(status));
            if (found == statusCounts_.end())
                continue;
            parts << QStringLiteral("%1 %2").arg(found->second).arg(found->first);
            runs += found->second;
        }
        // Stopped by a signal: the runs that were made.
        if (runs < options_.repeat)
            parts << QStringLiteral("%1 not made").arg(options_.repeat - runs);
        return QStringLiteral("%1 run%2 of %3: %4; exit status %5")
            .arg(options_.repeat)
            .arg(options_.repeat == 1 ? QString() : QStringLiteral("s"))
            .arg(moduleName(options_), parts.join(QStringLiteral(", ")))
            .arg(exitCode_);
    }

    bool writeJUnit() const
    {
        const double seconds = double(clock_.elapsed()) / 1000.0;
        // Works on a copy, so the series' own list keeps only the runs that were made.
        QList<JUnitTestCase> cases = junitCases_;
        // Runs a cancelled job did not make are listed as left out.
        for (qsizetype number = cases.size() + 1; Cancellation::isRequested() && number <= options_.repeat; ++number) {
            JUnitTestCase notMade;
            notMade.className = junitClassName(moduleName(options_));
            notMade.name = QStringLiteral("%1 --answer %2 #%3").arg(moduleName(options_), options_.answerName).arg(number);
            notMade.outcome = JUnitTestCase::Outcome::Skipped;
            notMade.message = QStringLiteral("not run: cancelled by %1").arg(Cancellation::signalName(Cancellation::signalNumber()));
            cases << notMade;
        }
        const JUnitSuite suite{moduleName(options_), cases, {}, started_, seconds};
        QString error;
        if (!writeOutputFile(options_.junitPath, junitDocument(QStringLiteral("itembench run"), {suite}, seconds),
                             &error)) {
            writeErrorLine(kPrefix, QStringLiteral("cannot write %1: %2").arg(options_.junitPath, error));
            return false;
        }
        return true;
    }

    // Declared before host_, and the initialisers follow that order.
    const RunOptions &options_;
    const HostOptions host_;
    int exitCode_ = ExitOk;
    // A status seen for the first time starts from 0, so report can simply add one.
    std::map<QString, int> statusCounts_;
    QList<JUnitTestCase> junitCases_;
    // The wall-clock time names when the suite began; its length comes from clock_, which is meant
    // for measuring elapsed time.
    const QDateTime started_ = QDateTime::currentDateTime();
    QElapsedTimer clock_;
};

} // namespace

// Sets the process up in an order that matters: the arguments and the display are checked first,
// then the environment is changed, and only then is the application object made. That object stays
// alive until the series has ended.
int runRunCommand(const QStringList &arguments, int &argc, char **argv)
{
    const ParsedRunCommand parsed = parseRunCommand(arguments);
    if (parsed.help) {
        writeOut(runHelpText());
        return ExitOk;
    }
    if (!parsed.options) {
        writeErrorLine(kPrefix, parsed.error);
        return ExitUsage;
    }

    if (parsed.options->showSteps && !hasDisplay()) {
        writeErrorLine(kPrefix, noDisplayText(QStringLiteral("--show shows the steps for a person to watch")));
        return ExitUsage;
    }
    // Hosts inherit these settings, and Qt reads them when the application object is created, so
    // both calls come before either.
    useOffscreenPlatformWithoutDisplay();
    provideRuntimeFolder();
    // What a module starts, even in a session of its own, comes back here
    // once its host is gone, to be ended and reported after each run;
    // before the platform starts, which must leave nothing running.
    if (!parsed.options->builtIn)
        adoptOrphans();
    // A library runs in a host process, so only the in-built module and a
    // library run --in-process need widgets here; a plain core application
    // starts faster.
    std::unique_ptr<QCoreApplication> app;
    if (parsed.options->builtIn || parsed.options->inProcess) {
        // In place before QApplication starts the platform, so that warnings given during that
        // start are filtered too.
        filterPlatformWarnings();
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("itembench"));
    systemMessagesInEnglish();
    // A signal ends the run in progress with its host; what has finished is
    // still reported.
    Cancellation::instance().catchTerminationSignals();
    // The series refers to the parsed options, which live until this call returns.
    return RunSeries(*parsed.options).exec();
}
