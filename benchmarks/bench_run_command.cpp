// What `itembench run` costs on top of the run itself, and whether a long
// `--repeat` keeps its memory flat.
//
//   bench_run_command [rounds [repeats [plug-in]]]
//
// Part one times, `rounds` times each in alternation, `itembench run
// PLUG-IN` started as a process to its exit, against its baseline: starting
// `itembench --version` to its exit plus one isolated run (runIsolated, a
// fresh item host) made from this program. It prints the median of each
// and their ratio. Part two starts `itembench run PLUG-IN --repeat
// repeats`, follows its reports on standard output and samples the
// resident memory of that process (the parent; each run's host is a fresh
// process) after a tenth, half and all of the runs. The plug-in must open
// no window; the default is the echoing test fixture.
#include "CountArgument.h"
#include "IsolatedRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kDefaultRounds = 20;
constexpr int kDefaultRepeats = 1000;

const QString kItembench = QStringLiteral(ITEMBENCH_PATH);

// Milliseconds from start to exit of itembench with arguments; negative
// when it failed.
double processMs(const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(kItembench, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

double isolatedRunMs(const QString &library)
{
    QElapsedTimer clock;
    clock.start();
    IsolatedRunRequest request;
    request.libraryPath = library;
    request.start = TMyStartRecord{6, 0, 2025, 10, 9, 11, 46, 42, 500};
    request.item.ID = 1;
    request.item.MyTestType = 2;
    request.item.Text = QStringLiteral("Пример Text в записи описания");
    request.item.SecondsTO = 5;
    request.item.answer = IHP_ANSWER_OK;
    request.host.linuxHostProgram = kItembench;
    const IsolatedRunOutcome outcome = runIsolated(request);
    if (outcome.status != IsolatedRunOutcome::Status::Completed)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Resident set size of process pid in KiB; -1 when unreadable.
long residentKiB(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    // Hosts and commands need no display for a windowless plug-in.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    unsetenv("ITEMBENCH_FIXTURE_CALL_LOG");
    QCoreApplication app(argc, argv);
    const int rounds = countArgument(argc, argv, 1, kDefaultRounds);
    const int repeats = countArgument(argc, argv, 2, kDefaultRepeats);
    if (rounds < 0 || repeats < 0 || argc > 4) {
        std::fprintf(stderr, "usage: %s [rounds [repeats [plug-in]]]\n", argv[0]);
        return 2;
    }
    const QString library =
        QFileInfo(argc > 3 ? QFile::decodeName(argv[3]) : QStringLiteral(FIXTURE_PLUGIN_PATH)).absoluteFilePath();

    std::printf("plug-in: %s\n", qPrintable(library));
    std::vector<double> command, baseline;
    for (int round = 0; round < rounds + 1; ++round) {
        const double run = processMs({QStringLiteral("run"), library});
        const double version = processMs({QStringLiteral("--version")});
        const double isolated = isolatedRunMs(library);
        if (run < 0 || version < 0 || isolated < 0) {
            std::fprintf(stderr, "a run failed on %s\n", qPrintable(library));
            return 1;
        }
        if (round == 0)
            continue; // warms the file cache
        command.push_back(run);
        baseline.push_back(version + isolated);
    }
    const double commandMs = median(command);
    const double baselineMs = median(baseline);
    std::printf("median of %d rounds: itembench run %.1f ms; itembench --version + one isolated run %.1f ms; "
                "ratio %.2f (goal at most 1.20)\n",
                rounds, commandMs, baselineMs, commandMs / baselineMs);

    // Memory of the parent over a long --repeat, sampled as its reports come.
    QProcess process;
    process.start(kItembench, {QStringLiteral("run"), library, QStringLiteral("--repeat"), QString::number(repeats)});
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(kItembench));
        return 1;
    }
    // The last sample comes one report early: after the last one the
    // process may be gone before it is read.
    const QList<int> checkpoints = {std::max(1, repeats / 10), std::max(1, repeats / 2), std::max(1, repeats - 1)};
    QList<long> resident;
    QByteArray pending;
    int reports = 0;
    QElapsedTimer clock;
    clock.start();
    while (resident.size() < checkpoints.size() && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        pending += process.readAllStandardOutput();
        for (qsizetype end; (end = pending.indexOf("-------------------------\n")) >= 0;) {
            pending.remove(0, end + 26);
            ++reports;
            if (resident.size() < checkpoints.size() && reports == checkpoints[resident.size()])
                resident << residentKiB(process.processId());
        }
    }
    process.waitForFinished(-1);
    if (process.exitCode() != 0 || resident.size() != checkpoints.size()) {
        std::fprintf(stderr, "--repeat %d stopped after %d reports, exit status %d: %s\n", repeats, reports,
                     process.exitCode(), process.readAllStandardError().constData());
        return 1;
    }
    std::printf("--repeat %d: %.1f ms per run; parent resident memory after run %d: %ld KiB, run %d: %ld KiB, "
                "run %d: %ld KiB; growth over the second half %ld KiB\n",
                repeats, double(clock.elapsed()) / repeats, checkpoints[0], resident[0], checkpoints[1],
                resident[1], checkpoints[2], resident[2], resident[2] - resident[1]);
    return 0;
}
