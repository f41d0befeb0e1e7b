/*
 * Runs the cases of a test file and reports on them. runTestCommand parses the options, reads the
 * file, picks this shard's cases, runs the sound ones and then writes the error lines, the text or
 * JSON result and the optional JUnit file and report folder. A case that the file itself gets
 * wrong is not run but keeps its place among the others. The exit status comes from the cases; a
 * failed write shows only if they were all right, and a caught signal overrides both.
 */
#include "TestCommand.h"

#include "Cancellation.h"
#include "CaseRuns.h"
#include "ConsoleOutput.h"
#include "ExitCodes.h"
#include "ItemTestFile.h"
#include "OffscreenPlatform.h"
#include "OutputFile.h"
#include "TestOptions.h"
#include "TestOutputs.h"

#include <QElapsedTimer>

namespace {

const QString kPrefix = QStringLiteral("itembench test: ");

// A wrong test file wins over what the modules did: its cases say nothing
// until it is right. Otherwise the first case that failed, in the file's
// order, as run would give it.
int exitCodeOf(const QList<TestedCase> &cases)
{
    int first = ExitOk;
    for (const TestedCase &tested : cases) {
        // Returns at once, so a wrong case late in the file still beats a failed one before it.
        if (tested.result.status == CaseResult::Status::WrongTest)
            return ExitUsage;
        // Cases that were not run are passed over, so they do not set the status. Once a code
        // other than ExitOk is held, later ones cannot replace it.
        if (first == ExitOk && tested.result.status != CaseResult::Status::NotRun)
            first = tested.result.exitCode;
    }
    return first;
}

} // namespace

int runTestCommand(const QStringList &arguments)
{
    const ParsedTestCommand parsed = parseTestCommand(arguments);
    if (parsed.help) {
        writeOut(testHelpText());
        return ExitOk;
    }
    if (!parsed.options) {
        writeErrorLine(kPrefix, parsed.error);
        return ExitUsage;
    }
    const TestOptions &options = *parsed.options;
    if (options.show && !hasDisplay()) {
        writeErrorLine(kPrefix, noDisplayText(QStringLiteral("--show shows the cases' steps for a person to watch")));
        return ExitUsage;
    }
    QString error;
    // A module that was not named is handed on as nullopt, not as an empty path.
    const std::optional<ItemTestFile> file = readItemTestFile(
        options.file, &error, options.module.isEmpty() ? std::nullopt : std::optional<QString>(options.module));
    if (!file) {
        writeErrorLine(kPrefix, error);
        return ExitUsage;
    }

    TestRun run;
    // The run and its cases keep pointers into file, so file must outlive run and its case list
    // must not change from here on.
    run.file = &*file;
    run.shard = options.shard;
    run.started = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    // Every N-th case of the file, so that N jobs share them all once.
    QList<qsizetype> runnable;
    // The shard index counts from 1, hence the minus one. With seven cases, 1/3 takes positions 0,
    // 3 and 6, 2/3 takes 1 and 4, and 3/3 takes 2 and 5.
    for (qsizetype i = options.shard.index - 1; i < file->cases.size(); i += options.shard.count) {
        TestedCase tested;
        tested.testCase = &file->cases.at(i);
        if (!tested.testCase->problem.isEmpty()) {
            tested.result.status = CaseResult::Status::WrongTest;
            tested.result.exitCode = ExitUsage;
            tested.result.message = tested.testCase->problem;
            tested.result.findings << tested.result.message;
        } else {
            runnable << i;
        }
        run.cases << tested;
    }
    const QList<CaseResult> results =
        runCases(*file, runnable, CaseRunSettings{options.jobs, options.verbose, !options.reportDir.isEmpty(), options.show});
    // The results hold entries for the runnable cases only, in their order, so next moves on only
    // at a case without a problem. With the second of three cases wrong, results 0 and 1 go to
    // cases 0 and 2. The test must match the one that filled runnable.
    for (qsizetype i = 0, next = 0; i < run.cases.size(); ++i) {
        if (run.cases.at(i).testCase->problem.isEmpty())
            run.cases[i].result = results.at(next++);
    }
    run.wallMs = clock.elapsed();
    run.exitCode = exitCodeOf(run.cases);

    // Each case that did not pass, with its place in the file.
    for (const TestedCase &tested : run.cases) {
        if (tested.result.status == CaseResult::Status::Passed)
            continue;
        writeErrorLine(kPrefix, QStringLiteral("%1: case \"%2\": %3")
                                    .arg(tested.testCase->place, tested.testCase->name, tested.result.message));
    }
    if (options.json)
        writeOut(QString::fromUtf8(testJson(run)));
    else
        writeOut(testText(run));

    // Both outputs are tried; a failed JUnit file does not keep the report from being written.
    bool written = true;
    if (!options.junitPath.isEmpty() && !writeOutputFile(options.junitPath, testJUnit(run), &error)) {
        writeErrorLine(kPrefix, QStringLiteral("cannot write %1: %2").arg(options.junitPath, error));
        written = false;
    }
    if (!options.reportDir.isEmpty() && !writeTestReport(run, options.reportDir, &error)) {
        writeErrorLine(kPrefix, QStringLiteral("cannot write the report %1: %2").arg(options.reportDir, error));
        written = false;
    }
    // Asked last, so that what was finished before the signal is still reported.
    if (const int signal = Cancellation::signalNumber())
        return Cancellation::exitStatusFor(signal);
    return run.exitCode == ExitOk && !written ? ExitWriteFailed : run.exitCode;
}
