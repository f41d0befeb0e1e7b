/*
 * Runs a module once with its window on screen for a person to answer, and turns the steps and the
 * outcome into a test file. runRecordCommand handles the arguments, the display and the process
 * set-up, then record makes the isolated run, judges it, gathers a RecordedCase and writes it out.
 * The test file goes to standard output or the named file, and all messages go to standard error,
 * so redirected output holds the test file alone.
 */
#include "RecordCommand.h"

#include "Cancellation.h"
#include "ConsoleOutput.h"
#include "ExitCodes.h"
#include "IsolatedRun.h"
#include "LeftoverProcesses.h"
#include "ModuleFormat.h"
#include "OffscreenPlatform.h"
#include "OutputFile.h"
#include "RecordOptions.h"
#include "RecordedExpectations.h"
#include "RecordedTestFile.h"
#include "RunRecords.h"
#include "RunVerdict.h"
#include "SystemMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kPrefix = QStringLiteral("itembench record: ");

// The path is relative to the folder of the file being written: /w/build/a.so recorded into
// /w/tests/a.txt becomes ../build/a.so. When writing to standard output, the current folder is the
// base.
QString moduleAsFileNamesIt(const QString &library, const QString &outputPath)
{
    const QDir base = outputPath.isEmpty() ? QDir::current() : QFileInfo(outputPath).absoluteDir();
    return QDir::fromNativeSeparators(base.relativeFilePath(QFileInfo(library).absoluteFilePath()));
}

int record(const RecordOptions &options)
{
    const RunOptions &run = options.run;
    QString reason;
    const std::optional<HostKind> kind = hostKindOfFile(QFileInfo(run.library).absoluteFilePath(), &reason);
    // Only a file known to be of another kind is turned away here. One whose kind cannot be told
    // goes on to the run, whose verdict then reports it.
    if (kind && *kind != HostKind::Linux) {
        writeErrorLine(kPrefix, QStringLiteral("%1 is a Windows module: recording is for Linux Qt modules so far")
                                    .arg(run.library));
        return ExitUsage;
    }

    IsolatedRunRequest request;
    request.libraryPath = run.library;
    request.start = runStartRecord(run);
    const TRecTest r = runItemRecord(run);
    request.item = runShowModalArgs(r, run);
    request.host = runHostOptions(run);
    const IsolatedRunOutcome outcome = runIsolated(request);

    // Handled before the verdict because here the outcome's reason holds the host's protocol
    // version, which goes into a message of its own.
    if (outcome.status == IsolatedRunOutcome::Status::StepsUnsupported) {
        writeErrorLine(kPrefix, QStringLiteral("this item host cannot record (it speaks protocol version %1)")
                                    .arg(outcome.reason));
        return ExitUsage;
    }
    const RunVerdict verdict = judgeRun(outcome, run.library, run.limit);
    if (outcome.status != IsolatedRunOutcome::Status::Completed) {
        for (const QString &message : verdict.messages)
            writeErrorLine(kPrefix, message);
        for (const QString &frame : verdict.backtrace)
            writeErrorLine(kPrefix, QStringLiteral("  ") + frame);
        // A run that did not complete has recorded nothing, so success is never returned for it,
        // even if the verdict has no fault to name.
        return verdict.exitCode == ExitOk ? ExitUsage : verdict.exitCode;
    }
    // The run can complete without a window having been shown; there is then nothing a person
    // could have answered.
    if (!outcome.windowButtons) {
        writeErrorLine(kPrefix, QStringLiteral("%1 showed no item window: no window to record").arg(run.library));
        return ExitUsage;
    }

    RecordedCase recorded;
    recorded.module = moduleAsFileNamesIt(run.library, options.outputPath);
    recorded.inputs = run.inputs;
    recorded.lessonStart = run.lessonStart;
    recorded.codePage = run.codePage;
    recorded.name = QStringLiteral("recorded %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    recorded.steps = outcome.recordedSteps;
    // May add notes of its own, so it comes before the notes are printed and the file is made.
    recorded.expectations = recordedExpectations(outcome, &recorded.notes);
    // Values the file has no key for are named in a note, since a replay will differ from this run
    // in them.
    if (run.iidw1 != 0 || run.iidw2 != 0)
        recorded.notes << QStringLiteral("the inputs file's iidw1 and iidw2 (%1, %2) have no key here: a replay sends 0")
                              .arg(run.iidw1)
                              .arg(run.iidw2);
    if (run.lessonStartedBeforeRunMs)
        recorded.notes << QStringLiteral("the inputs file's lesson start relative to the call has no key here: a replay "
                                         "starts the lesson as it runs");
    for (const QString &note : std::as_const(recorded.notes))
        writeErrorLine(kPrefix, note);
    const QString file = recordedTestFile(recorded);
    if (options.outputPath.isEmpty()) {
        writeOut(file);
    } else {
        QString error;
        if (!writeOutputFile(options.outputPath, file.toUtf8(), &error)) {
            writeErrorLine(kPrefix, QStringLiteral("cannot write %1: %2").arg(options.outputPath, error));
            return ExitWriteFailed;
        }
    }
    // The count decides the plural: "1 step", but "0 steps" and "2 steps".
    writeErrorLine(kPrefix, QStringLiteral("%1 step%2 and %3 expectations recorded")
                                .arg(recorded.steps.size())
                                .arg(recorded.steps.size() == 1 ? QString() : QStringLiteral("s"))
                                .arg(recorded.expectations.size()));
    // What the module did against its contract meanwhile is still its finding.
    for (const QString &message : verdict.messages)
        writeErrorLine(kPrefix, message);
    // The file has been written by now even if this status is a failure: a module's fault does not
    // discard the recording.
    return verdict.exitCode;
}

} // namespace

int runRecordCommand(const QStringList &arguments, int &argc, char **argv)
{
    const ParsedRecordCommand parsed = parseRecordCommand(arguments);
    if (parsed.help) {
        writeOut(recordHelpText());
        return ExitOk;
    }
    if (!parsed.options) {
        writeErrorLine(kPrefix, parsed.error);
        return ExitUsage;
    }
    // Asked before anything is set up or started, because a recording without a visible window
    // could never be answered.
    if (!hasDisplay()) {
        writeErrorLine(kPrefix, noDisplayText(QStringLiteral("the item window is shown for a person to answer")));
        return ExitUsage;
    }
    // Set before the application object exists and before a host starts, which inherits the
    // environment. The item window belongs to the host process, so a core application is enough
    // here.
    provideRuntimeFolder();
    adoptOrphans();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("itembench"));
    systemMessagesInEnglish();
    Cancellation::instance().catchTerminationSignals();
    return record(*parsed.options);
}
