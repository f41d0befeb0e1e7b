// What running a library in an item host process costs, in one run:
//
//   bench_isolated_run [runs]
//
// 1. floor: a bare host process (itembench --item-host) started until its
//    toolkit is up and it greets, then told to quit and reaped;
// 2. isolated: a whole run of the windowless echo fixture in a fresh host
//    (start, load, the ten calls, release, quit), as "Форма из DLL" makes it;
// 3. in-process: the same run with the library loaded into this process.
// Printed: the median of each and the ratios isolated / floor and
// isolated / in-process.
//
// Then click-to-window with the bench's own plug-in (its item window
// answered by script at once): from the start of a run to the window being
// shown, in this process and in a host started ahead (warm), and their
// difference.
#include "IsolatedRun.h"
#include "ItemLibrary.h"
#include "ItemRun.h"
#include "ScriptedAnswer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QString kHostProgram = QStringLiteral(ITEMBENCH_PATH);
const QString kFixture = QStringLiteral(FIXTURE_PLUGIN_PATH);
const QString kItemModulePlugin = QStringLiteral(ITEM_MODULE_PLUGIN_PATH);

HostOptions hostOptions()
{
    HostOptions options;
    options.linuxHostProgram = kHostProgram;
    return options;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void fillRecords(RunRecords &run)
{
    run.r.ID = 1;
    run.r.MyTestType = 2;
    run.r.Text = QStringLiteral("Пример Text в записи описания");
    run.r.TestImageFN = QStringLiteral("Пример TestImageFN в записи описания");
    run.r.TestSoundFN = QStringLiteral("TestSoundFN");
    run.r.TestMovieFN = QStringLiteral("TestMovieFN");
    run.r.AnswersType = 3;
    run.r.WeightTest = 4;
    run.r.SecondsTO = 5;
    run.r.MyScript = QByteArray("script.so");
    TRecTestToTRecTestPChar(run.r, run.rpch);
    run.sr = TMyStartRecord{6, 0, 2025, 10, 9, 11, 46, 42, 500};
}

IsolatedRunRequest requestFor(const QString &path, const RunRecords &run)
{
    IsolatedRunRequest request;
    request.libraryPath = path;
    request.start = run.sr;
    request.item = showModalArgsOf(run.rpch.rec);
    request.item.answer = IHP_ANSWER_OK;
    request.host = hostOptions();
    return request;
}

// Milliseconds of one call of f; negative when it failed.
template <typename F>
double timed(F f)
{
    QElapsedTimer clock;
    clock.start();
    if (!f())
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

bool bareHost()
{
    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, hostOptions(), &failure);
    if (!host)
        return false;
    host->quit();
    return !host->hasFailed();
}

bool inProcessRun(const QString &path, const RunRecords &run, qint64 *windowAtNs = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    ItemWindowWatch::Callbacks callbacks;
    callbacks.shown = [&](QWidget *, std::uint32_t) {
        if (windowAtNs)
            *windowAtNs = clock.nsecsElapsed();
    };
    ItemWindowWatch watch(IHP_ANSWER_OK, 0, 0, callbacks);
    ItemLibrary library;
    if (!library.load(QFileInfo(path).absoluteFilePath()))
        return false;
    ItemEntryPoints entryPoints;
    if (!library.resolve(entryPoints).isEmpty())
        return false;
    runItem(entryPoints, run, [](const QString &) {});
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: %s [runs]\n", argv[0]);
        return 2;
    }
    unsetenv("ITEMBENCH_FIXTURE_CALL_LOG");
    RunRecords run;
    fillRecords(run);

    std::vector<double> floor, isolated, inProcess;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that a busy moment of the machine hits all three.
        floor.push_back(timed(bareHost));
        isolated.push_back(timed([&] {
            return runIsolated(requestFor(kFixture, run)).status == IsolatedRunOutcome::Status::Completed;
        }));
        inProcess.push_back(timed([&] { return inProcessRun(kFixture, run); }));
    }
    for (const auto *series : {&floor, &isolated, &inProcess}) {
        if (std::any_of(series->begin(), series->end(), [](double v) { return v < 0; })) {
            std::fprintf(stderr, "bench_isolated_run: a run failed\n");
            return 1;
        }
    }
    const double floorMs = median(floor);
    const double isolatedMs = median(isolated);
    const double inProcessMs = median(inProcess);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("bare host start and quit (floor): %8.3f ms\n", floorMs);
    std::printf("isolated run, fresh host:         %8.3f ms\n", isolatedMs);
    std::printf("in-process run:                   %8.3f ms\n", inProcessMs);
    std::printf("isolated / floor:                 %8.2f (goal <= 1.30)\n", isolatedMs / floorMs);
    std::printf("isolated / in-process:            %8.1f\n", isolatedMs / inProcessMs);

    // Click to window, with a window to show.
    std::vector<double> inProcessWindow, warmWindow;
    for (int i = 0; i < runs; ++i) {
        qint64 shownNs = -1;
        if (!inProcessRun(kItemModulePlugin, run, &shownNs) || shownNs < 0) {
            std::fprintf(stderr, "bench_isolated_run: no window in-process\n");
            return 1;
        }
        inProcessWindow.push_back(shownNs / 1e6);

        HostFailure failure;
        std::unique_ptr<ItemHostSession> warm = ItemHostSession::start(HostKind::Linux, hostOptions(), &failure);
        if (!warm) {
            std::fprintf(stderr, "bench_isolated_run: host did not start\n");
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        const IsolatedRunOutcome outcome = runIsolated(requestFor(kItemModulePlugin, run), std::move(warm));
        if (outcome.status != IsolatedRunOutcome::Status::Completed || outcome.windowShownAtMs < 0) {
            std::fprintf(stderr, "bench_isolated_run: no window in the host\n");
            return 1;
        }
        // The outcome's times are whole milliseconds from the run's start.
        warmWindow.push_back(double(outcome.windowShownAtMs));
    }
    const double inProcessWindowMs = median(inProcessWindow);
    const double warmWindowMs = median(warmWindow);
    std::printf("click to window, in-process:      %8.3f ms\n", inProcessWindowMs);
    std::printf("click to window, warm host:       %8.3f ms\n", warmWindowMs);
    std::printf("warm host - in-process:           %8.3f ms (goal <= 2)\n", warmWindowMs - inProcessWindowMs);
    return 0;
}
