// What the bench's library run costs beyond loading the library at all, and
// whether repeated runs leave memory behind.
//
//   bench_library_run [iterations [soak-runs [plug-in]]]
//
// Part one times `iterations` full library runs as "Форма из DLL" does them
// (file check, ItemLibrary load, resolve of the ten names, runItem with its
// ten calls and report into a discarding sink, release) against as many
// bare dlopen / dlsym of the ten names / dlclose of the same file, in
// alternating rounds, and prints the best per-run time of each and their
// ratio. Part two makes `soak-runs` full runs after a warm-up and prints the
// resident memory before, halfway and after. The plug-in must open no window; the
// default is the echoing test fixture.
#include "CountArgument.h"
#include "ItemLibrary.h"
#include "ItemRun.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kDefaultIterations = 10000;
constexpr int kDefaultSoakRuns = 5000;
constexpr int kRounds = 3;
constexpr int kSoakWarmUpRuns = 200;

// One library run as the bench makes it, without the window's inputs.
bool fullRun(const QString &path, const RunRecords &run)
{
    if (!isLibraryFile(path))
        return false;
    ItemLibrary library;
    if (!library.load(path))
        return false;
    ItemEntryPoints entryPoints;
    if (!library.resolve(entryPoints).isEmpty())
        return false;
    runItem(entryPoints, run, [](const QString &) {});
    library.release();
    return true;
}

// The loader's share alone: load, look up the ten names, unload.
bool bareRun(const QByteArray &path)
{
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    bool all = true;
    for (const char *name : kItemEntryPointNames)
        all = dlsym(handle, name) != nullptr && all;
    dlclose(handle);
    return all;
}

// Seconds per call of one, over count calls; negative when a call failed.
template <typename Run>
double secondsPerRun(int count, Run one)
{
    const auto start = SteadyClock::now();
    for (int i = 0; i < count; ++i) {
        if (!one())
            return -1;
    }
    const std::chrono::duration<double> elapsed = SteadyClock::now() - start;
    return elapsed.count() / count;
}

// Resident set size in KiB, from /proc/self/statm; -1 when unreadable.
// Reads into a buffer on the stack, so that measuring allocates nothing.
long residentKiB()
{
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return -1;
    char text[128];
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return -1;
    text[length] = '\0';
    long sizePages = 0;
    long residentPages = 0;
    if (std::sscanf(text, "%ld %ld", &sizePages, &residentPages) != 2)
        return -1;
    return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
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

} // namespace

int main(int argc, char **argv)
{
    const int iterations = countArgument(argc, argv, 1, kDefaultIterations);
    const int soakRuns = countArgument(argc, argv, 2, kDefaultSoakRuns);
    if (iterations < 0 || soakRuns < 0 || argc > 4) {
        std::fprintf(stderr, "usage: %s [iterations [soak-runs [plug-in]]]\n", argv[0]);
        return 2;
    }
    const QString path = argc > 3 ? QFile::decodeName(argv[3]) : QStringLiteral(FIXTURE_PLUGIN_PATH);
    const QByteArray absolutePath = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // The fixture's call log would time file writes, not runs.
    unsetenv("ITEMBENCH_FIXTURE_CALL_LOG");

    RunRecords run;
    fillRecords(run);
    auto full = [&] { return fullRun(path, run); };
    auto bare = [&] { return bareRun(absolutePath); };

    std::printf("plug-in: %s\n", absolutePath.constData());
    std::printf("library run against bare dlopen/dlsym/dlclose, %d runs x %d rounds\n", iterations,
                kRounds);
    if (secondsPerRun(std::max(1, iterations / 10), full) < 0
        || secondsPerRun(std::max(1, iterations / 10), bare) < 0) {
        std::fprintf(stderr, "a run failed on %s\n", absolutePath.constData());
        return 1;
    }
    double bestFull = std::numeric_limits<double>::max();
    double bestBare = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        const double bareSeconds = secondsPerRun(iterations, bare);
        const double fullSeconds = secondsPerRun(iterations, full);
        if (bareSeconds < 0 || fullSeconds < 0) {
            std::fprintf(stderr, "a run failed on %s\n", absolutePath.constData());
            return 1;
        }
        std::printf("  round %d: bare %.2f us, library run %.2f us\n", round + 1, bareSeconds * 1e6,
                    fullSeconds * 1e6);
        bestBare = std::min(bestBare, bareSeconds);
        bestFull = std::min(bestFull, fullSeconds);
    }
    std::printf("best per run: bare %.2f us, library run %.2f us, ratio %.2f\n", bestBare * 1e6,
                bestFull * 1e6, bestFull / bestBare);

    // Soak: memory before and after many runs, past the first allocations.
    if (secondsPerRun(kSoakWarmUpRuns, full) < 0) {
        std::fprintf(stderr, "a run failed on %s\n", absolutePath.constData());
        return 1;
    }
    // Measured again halfway: a one-off rise shows in the first half only,
    // memory kept by every run in both.
    const int firstHalf = soakRuns / 2;
    const long before = residentKiB();
    const double firstSeconds = firstHalf > 0 ? secondsPerRun(firstHalf, full) : 0;
    const long halfway = residentKiB();
    const double secondSeconds = secondsPerRun(soakRuns - firstHalf, full);
    const long after = residentKiB();
    if (firstSeconds < 0 || secondSeconds < 0) {
        std::fprintf(stderr, "a run failed on %s\n", absolutePath.constData());
        return 1;
    }
    std::printf("soak: %d library runs after %d warm-up runs, %.2f us per run\n", soakRuns,
                kSoakWarmUpRuns,
                (firstSeconds * firstHalf + secondSeconds * (soakRuns - firstHalf)) / soakRuns * 1e6);
    std::printf("resident memory: before %ld KiB, halfway %ld KiB, after %ld KiB\n", before, halfway,
                after);
    std::printf("growth: %ld KiB in all, %ld KiB over the last %d runs\n", after - before,
                after - halfway, soakRuns - firstHalf);
    return 0;
}
