// What a Windows item module costs against a Linux one: the same echoing
// module, built once for Linux and once with MinGW, run the way the bench
// runs a library, in a fresh Wine prefix of its own.
//
//   bench_windows_run [runs]
//
// Prints, in one run of the program:
// - the first start: making the Wine prefix (what a user waits for once);
// - warm runs: a host started ahead of the run (as the bench keeps one
//   ready), then load, the ten calls, release and quit; best and median per
//   run for the Linux host and for each Windows host, and their ratio;
// - runs with a host started for the run itself, with the Wine server warm.
// Figures are ratios within one run of the program. Goal: a Windows run
// within 1.25 times a Linux run of the same module, warm or with its own
// host; the first start and the absolute times are shown for reading, with
// no goal of their own.
#include "IsolatedRun.h"
#include "WineHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

IsolatedRunRequest requestFor(const QString &library)
{
    IsolatedRunRequest request;
    request.libraryPath = library;
    request.start = TMyStartRecord{60, 1, 2025, 10, 9, 11, 46, 42, 500};
    request.item.ID = 7;
    request.item.Text = QStringLiteral("Вопрос");
    request.item.MyScript = QStringLiteral("script");
    request.item.answer = IHP_ANSWER_OK;
    request.host.linuxHostProgram = QStringLiteral(ITEMBENCH_PATH);
    request.host.startTimeoutMs = 300000;
    return request;
}

struct Figures {
    double bestMs = 0;
    double medianMs = 0;
};

Figures summarize(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// Each run with a host started and greeted before the clock starts.
std::optional<Figures> warmRuns(HostKind kind, const QString &library, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const IsolatedRunRequest request = requestFor(library);
        HostFailure failure;
        std::unique_ptr<ItemHostSession> host = ItemHostSession::start(kind, request.host, &failure);
        if (!host) {
            std::fprintf(stderr, "host did not start: %s %s\n", qPrintable(failure.start.path),
                         qPrintable(failure.start.output));
            return std::nullopt;
        }
        QElapsedTimer clock;
        clock.start();
        const IsolatedRunOutcome outcome = runIsolated(request, std::move(host));
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (outcome.status != IsolatedRunOutcome::Status::Completed || outcome.mmodres != 1) {
            std::fprintf(stderr, "run %d of %s failed\n", i, qPrintable(library));
            return std::nullopt;
        }
    }
    return summarize(times);
}

// Each run starting its own host.
std::optional<Figures> coldRuns(const QString &library, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const IsolatedRunOutcome outcome = runIsolated(requestFor(library));
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (outcome.status != IsolatedRunOutcome::Status::Completed) {
            std::fprintf(stderr, "run %d of %s failed\n", i, qPrintable(library));
            return std::nullopt;
        }
    }
    return summarize(times);
}

constexpr double kGoalWindowsOverLinux = 1.25;

void print(const char *what, const std::optional<Figures> &figures)
{
    if (figures)
        std::printf("%-34s best %8.1f ms   median %8.1f ms   (no goal: the ratio below has it)\n", what,
                    figures->bestMs, figures->medianMs);
    else
        std::printf("%-34s failed\n", what);
}

void printRatio(const char *what, const std::optional<Figures> &windows, const std::optional<Figures> &linuxRun)
{
    if (!windows || !linuxRun)
        return;
    const double ratio = windows->medianMs / linuxRun->medianMs;
    std::printf("%-34s %8.2f (median; goal <= %.2f: %s)\n", what, ratio, kGoalWindowsOverLinux,
                ratio <= kGoalWindowsOverLinux ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char **argv)
{
    // The Linux host is itembench itself, a GUI program: headless here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const QString linuxEcho = QStringLiteral(LINUX_ECHO_PATH);
    const QString windowsEcho64 = QStringLiteral(WINDOWS_FIXTURE_DIR "/item_fixture_echo_64.dll");
    const QString windowsEcho32 = QStringLiteral(WINDOWS_FIXTURE_DIR "/item_fixture_echo_32.dll");
    if (qEnvironmentVariableIsEmpty("ITEMBENCH_WINDOWS_HOST_DIR"))
        qputenv("ITEMBENCH_WINDOWS_HOST_DIR", WINDOWS_HOST_DIR);

    // A prefix of its own, so that the first start is measured honestly.
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QElapsedTimer clock;
    clock.start();
    HostStartProblem problem;
    if (!ensureWinePrefix(findWine(), &problem)) {
        std::fprintf(stderr, "no Wine prefix in %s: %s\n", qPrintable(problem.path), qPrintable(problem.output));
        return 1;
    }
    std::printf("first start, Wine prefix made:     %8.1f s (once per user; no goal)\n", clock.elapsed() / 1000.0);
    // The first host of a prefix starts Wine's own services; not counted.
    coldRuns(windowsEcho64, 1);

    const std::optional<Figures> linuxWarm = warmRuns(HostKind::Linux, linuxEcho, runs);
    const std::optional<Figures> windows64Warm = warmRuns(HostKind::Windows64, windowsEcho64, runs);
    print("warm run, Linux module", linuxWarm);
    print("warm run, 64-bit Windows module", windows64Warm);
    printRatio("ratio 64-bit Windows / Linux", windows64Warm, linuxWarm);
    HostStartProblem refusal;
    if (wineRunsThirtyTwoBit(findWine(), &refusal)) {
        const std::optional<Figures> windows32Warm = warmRuns(HostKind::Windows32, windowsEcho32, runs);
        print("warm run, 32-bit Windows module", windows32Warm);
        printRatio("ratio 32-bit Windows / Linux", windows32Warm, linuxWarm);
    } else {
        std::printf("32-bit Windows module: not on this machine (%s)\n",
                    refusal.kind == HostStartProblem::Kind::NoThirtyTwoBitMachine ? "no IA-32 mode"
                                                                                  : qPrintable(refusal.output));
    }
    const std::optional<Figures> linuxCold = coldRuns(linuxEcho, std::max(1, runs / 4));
    const std::optional<Figures> windows64Cold = coldRuns(windowsEcho64, std::max(1, runs / 4));
    print("run with its own host, Linux", linuxCold);
    print("run with its own host, Windows 64", windows64Cold);
    printRatio("ratio own host, Windows 64 / Linux", windows64Cold, linuxCold);

    // The prefix's server goes before its folder does.
    const WineInstallation wine = findWine();
    if (!wine.server.isEmpty()) {
        QProcess server;
        server.setProcessEnvironment(wineEnvironment());
        server.start(wine.server, {QStringLiteral("-k")});
        server.waitForFinished(10000);
    }
    return 0;
}
