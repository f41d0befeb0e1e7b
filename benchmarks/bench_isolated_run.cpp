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
// shown, in this process and in a host started ahead (warm) as the bench
// starts it, and their difference, with the timeline of the host's click.
#include "IsolatedRun.h"
#include "ItemLibrary.h"
#include "ItemRun.h"
#include "ScriptedAnswer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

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

// Longer than the host takes to prepare its first window after HELLO, and
// shorter than anyone takes to click after the bench comes up.
constexpr int kHostIdleBeforeClickMs = 300;

// The moments of one click in a host, from its traced frames: when the
// parent read the reply to each request and the host's word that the
// window is shown.
struct ClickTimeline {
    QElapsedTimer clock;
    qint64 loadedNs = -1;
    qint64 startedNs = -1;
    qint64 showSentNs = -1;
    qint64 enteredNs = -1;
    qint64 shownNs = -1;

    void note(HostTraceKind kind, const QString &frame)
    {
        const qint64 now = clock.nsecsElapsed();
        if (kind == HostTraceKind::Sent && frame.startsWith(QLatin1String("CALL call=PrepareAndShowModal"))
            && showSentNs < 0)
            showSentNs = now;
        if (kind != HostTraceKind::Received)
            return;
        if (frame.startsWith(QLatin1String("LOADED")) && loadedNs < 0)
            loadedNs = now;
        else if (frame.startsWith(QLatin1String("RETURNED call=PrepareStartT")) && startedNs < 0)
            startedNs = now;
        else if (frame.startsWith(QLatin1String("ENTERING call=PrepareAndShowModal")) && enteredNs < 0)
            enteredNs = now;
        else if (frame.startsWith(QLatin1String("WINDOW_SHOWN")) && shownNs < 0)
            shownNs = now;
    }
};

// The goals of the two rows that have one.
constexpr double kGoalOverFloor = 1.30;
constexpr double kGoalWarmOverInProcessMs = 2.0;

const char *verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

// later[i] - earlier[i], the time of one step in each click.
std::vector<double> differences(const std::vector<double> &later, const std::vector<double> &earlier)
{
    std::vector<double> steps;
    for (size_t i = 0; i < later.size() && i < earlier.size(); ++i)
        steps.push_back(later[i] - earlier[i]);
    return steps;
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

bool inProcessRun(const QString &path, const RunRecords &run, qint64 *windowAtNs = nullptr, qint64 *loadedAtNs = nullptr)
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
    if (loadedAtNs)
        *loadedAtNs = clock.nsecsElapsed();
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
    std::printf("isolated / floor:                 %8.2f (goal <= %.2f: %s)\n", isolatedMs / floorMs, kGoalOverFloor,
                verdict(isolatedMs / floorMs <= kGoalOverFloor));
    std::printf("isolated / in-process:            %8.1f\n", isolatedMs / inProcessMs);

    // Click to window, with a window to show. The warm host is started as
    // the bench starts its host ahead of a run: asked to prepare a first
    // window, and left alone a while before the click, as a person takes
    // longer than that to click. Its frames are traced with the time they
    // pass, for a timeline of the click.
    std::vector<double> inProcessLoaded, inProcessWindow, warmWindow;
    std::vector<double> warmLoaded, warmStarted, warmShowSent, warmEntered;
    for (int i = 0; i < runs; ++i) {
        qint64 loadedNs = -1;
        qint64 shownNs = -1;
        if (!inProcessRun(kItemModulePlugin, run, &shownNs, &loadedNs) || shownNs < 0) {
            std::fprintf(stderr, "bench_isolated_run: no window in-process\n");
            return 1;
        }
        inProcessLoaded.push_back(loadedNs / 1e6);
        inProcessWindow.push_back(shownNs / 1e6);

        HostOptions ahead = hostOptions();
        ahead.prepareFirstWindow = true;
        HostFailure failure;
        std::unique_ptr<ItemHostSession> warm = ItemHostSession::start(HostKind::Linux, ahead, &failure);
        if (!warm) {
            std::fprintf(stderr, "bench_isolated_run: host did not start\n");
            return 1;
        }
        QEventLoop idle;
        QTimer::singleShot(kHostIdleBeforeClickMs, &idle, &QEventLoop::quit);
        idle.exec();

        ClickTimeline timeline;
        IsolatedRunRequest request = requestFor(kItemModulePlugin, run);
        request.host.trace = [&timeline](HostTraceKind kind, const QString &text) { timeline.note(kind, text); };
        timeline.clock.start();
        const IsolatedRunOutcome outcome = runIsolated(request, std::move(warm));
        if (outcome.status != IsolatedRunOutcome::Status::Completed || timeline.shownNs < 0) {
            std::fprintf(stderr, "bench_isolated_run: no window in the host\n");
            return 1;
        }
        warmLoaded.push_back(timeline.loadedNs / 1e6);
        warmStarted.push_back(timeline.startedNs / 1e6);
        warmShowSent.push_back(timeline.showSentNs / 1e6);
        warmEntered.push_back(timeline.enteredNs / 1e6);
        warmWindow.push_back(timeline.shownNs / 1e6);
    }
    const double inProcessWindowMs = median(inProcessWindow);
    const double warmWindowMs = median(warmWindow);
    std::printf("click to window, in-process:      %8.3f ms (library loaded at %.3f ms)\n", inProcessWindowMs,
                median(inProcessLoaded));
    std::printf("click to window, warm host:       %8.3f ms (host idle %d ms before the click)\n", warmWindowMs,
                kHostIdleBeforeClickMs);
    std::printf("  its timeline: LOADED at %.3f, PrepareStartT returned at %.3f, show call sent at %.3f, "
                "entered at %.3f, WINDOW_SHOWN at %.3f ms\n",
                median(warmLoaded), median(warmStarted), median(warmShowSent), median(warmEntered), warmWindowMs);
    // The same moments as steps, each the median of its own duration, so
    // that a slow step shows whatever the others did in that click.
    std::printf("  its steps: load %.3f (in-process %.3f), PrepareStartT %.3f, to the show call sent %.3f, "
                "to its ENTERING %.3f, to the window shown %.3f ms\n",
                median(warmLoaded), median(inProcessLoaded), median(differences(warmStarted, warmLoaded)),
                median(differences(warmShowSent, warmStarted)), median(differences(warmEntered, warmShowSent)),
                median(differences(warmWindow, warmEntered)));
    const double warmOverInProcessMs = warmWindowMs - inProcessWindowMs;
    std::printf("warm host - in-process:           %8.3f ms (goal <= %.0f: %s)\n", warmOverInProcessMs,
                kGoalWarmOverInProcessMs, verdict(warmOverInProcessMs <= kGoalWarmOverInProcessMs));
    return 0;
}
