// What checking a folder of modules costs against checking one: folders of
// 1, 10 and 100 copies of a module, a Linux plug-in and a 64-bit Windows
// DLL, each checked by one `itembench check FOLDER --jobs J`.
//
//   bench_check_folder [--sizes 1,10,100] [--checks exports,answers] [--jobs 2] [--linux-only]
//
// Prints per kind of module: one module checked alone (`itembench check
// LIBRARY`, the baseline, again after each folder), then each folder: wall
// time, time per module, that against the baseline, and the parent
// process's peak resident memory.
// Every row prints its goal: a folder of N modules within 0.4 N times one
// module's check (100 Linux modules with --jobs 2 within 40 times; a
// folder of one within 1.25 times, the folder's search added), and the
// parent's peak memory flat, within 1.25 times that of the smallest folder.
// All figures come from one run of the program.
//
// The checks run are chosen with --checks (passed to --only), so that 100
// modules take minutes, not an hour. The Windows modules run in a Wine
// prefix of the program's own, made first, with one Wine server kept warm
// for all of them.
#include "WineHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Measure {
    double seconds = 0;
    qint64 peakKiB = 0; // the itembench parent's VmHWM
    int exitCode = -1;
    QByteArray output;
};

qint64 peakResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One `itembench check`, its wall time and the parent's peak memory, read
// from /proc while it runs (the peak only grows, so the last read counts).
std::optional<Measure> runCheck(const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(ITEMBENCH_PATH), QStringList{QStringLiteral("check")} + arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    Measure measure;
    const qint64 pid = process.processId();
    QByteArray output;
    while (!process.waitForFinished(50)) {
        measure.peakKiB = std::max(measure.peakKiB, peakResidentKiB(pid));
        output += process.readAllStandardOutput();
        process.readAllStandardError();
        if (process.state() == QProcess::NotRunning)
            break;
    }
    measure.seconds = clock.nsecsElapsed() / 1e9;
    measure.output = output + process.readAllStandardOutput();
    measure.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return measure;
}

bool makeFolder(const QString &folder, const QString &module, int copies)
{
    if (!QDir().mkpath(folder))
        return false;
    const QString suffix = QFileInfo(module).suffix();
    for (int i = 0; i < copies; ++i) {
        if (!QFile::copy(module, QStringLiteral("%1/module-%2.%3").arg(folder).arg(i, 3, 10, QLatin1Char('0')).arg(suffix)))
            return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Kind {
    const char *name;
    QString module;
};

// A folder of N modules within this times N one module's check, and a
// folder of one within kGoalOfOne times it.
constexpr double kGoalPerModule = 0.4;
constexpr double kGoalOfOne = 1.25;
// The parent's peak memory for any folder within this times the smallest's.
constexpr double kGoalMemoryGrowth = 1.25;

// Returns false when a check did not give the expected verdict.
bool benchmarkKind(const Kind &kind, const QList<int> &sizes, const QString &checks, int jobs, const QString &work,
                   double *ratioOf100)
{
    const QStringList common{QStringLiteral("--only"), checks, QStringLiteral("--jobs"), QString::number(jobs)};
    // The baseline: the median of a few checks of the one library, taken
    // first and again after each folder, so that a machine that gets busier
    // or quieter meanwhile weighs on both sides of each ratio. Its checks'
    // own times, added up, are the work one module brings: J jobs can at
    // best do J modules' work in that time.
    std::vector<double> singles;
    std::vector<double> checkWorks;
    qint64 singlePeak = 0;
    const auto checkAlone = [&] {
        const std::optional<Measure> single = runCheck(common + QStringList{QStringLiteral("--format"), QStringLiteral("json"), kind.module});
        if (!single || single->exitCode != 0) {
            std::fprintf(stderr, "%s: one module's check failed:\n%s\n", kind.name, single ? single->output.constData() : "");
            return false;
        }
        singles.push_back(single->seconds);
        double moduleWork = 0;
        for (const QJsonValue &check : QJsonDocument::fromJson(single->output).object().value(QStringLiteral("checks")).toArray())
            moduleWork += check.toObject().value(QStringLiteral("seconds")).toDouble();
        checkWorks.push_back(moduleWork);
        singlePeak = std::max(singlePeak, single->peakKiB);
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        if (!checkAlone())
            return false;
    }
    const double checkWork = median(checkWorks);
    std::printf("%-10s %-14s %9.2f %11.3f %9.2f %12lld   goal: the baseline (its checks' own times add up to %.2f s)\n",
                kind.name, "1 (alone)", median(singles), median(singles), 1.0, static_cast<long long>(singlePeak), checkWork);
    qint64 smallestPeak = 0;
    for (int size : sizes) {
        const QString folder = QStringLiteral("%1/%2-%3").arg(work, QLatin1String(kind.name)).arg(size);
        if (!makeFolder(folder, kind.module, size)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            return false;
        }
        const std::optional<Measure> measure = runCheck(common + QStringList{folder});
        if (!measure || measure->exitCode != 0) {
            std::fprintf(stderr, "%s: the folder's check failed:\n%s\n", kind.name, measure ? measure->output.constData() : "");
            return false;
        }
        if (!checkAlone() || !checkAlone())
            return false;
        const double baseline = median(singles);
        const double perModule = measure->seconds / size;
        if (smallestPeak == 0)
            smallestPeak = measure->peakKiB;
        const double goalRatio = std::max(kGoalOfOne, kGoalPerModule * size);
        const qint64 goalPeak = qint64(kGoalMemoryGrowth * double(smallestPeak));
        const bool met = measure->seconds / baseline <= goalRatio && measure->peakKiB <= goalPeak;
        std::printf("%-10s %-14d %9.2f %11.3f %9.2f %12lld   goal: x alone <= %.1f, KiB <= %lld: %s"
                    " (alone: %.2f s, the median so far; at best %.1f s: the checks' work over %d jobs)\n",
                    kind.name, size, measure->seconds, perModule, measure->seconds / baseline,
                    static_cast<long long>(measure->peakKiB), goalRatio, static_cast<long long>(goalPeak),
                    met ? "met" : "NOT MET", baseline, size * checkWork / jobs, jobs);
        std::fflush(stdout);
        if (size == 100 && ratioOf100)
            *ratioOf100 = measure->seconds / baseline;
    }
    return true;
}

QList<int> sizesFrom(const QString &text)
{
    QList<int> sizes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int size = part.toInt();
        if (size > 0)
            sizes << size;
    }
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QList<int> sizes{1, 10, 100};
    QString checks = QStringLiteral("exports,answers");
    int jobs = 2;
    bool linuxOnly = false;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--sizes") && i + 1 < arguments.size())
            sizes = sizesFrom(arguments.at(++i));
        else if (argument == QLatin1String("--checks") && i + 1 < arguments.size())
            checks = arguments.at(++i);
        else if (argument == QLatin1String("--jobs") && i + 1 < arguments.size())
            jobs = std::max(1, arguments.at(++i).toInt());
        else if (argument == QLatin1String("--linux-only"))
            linuxOnly = true;
        else {
            std::fprintf(stderr, "usage: bench_check_folder [--sizes 1,10,100] [--checks exports,answers] [--jobs 2] [--linux-only]\n");
            return 2;
        }
    }
    if (sizes.isEmpty())
        return 2;

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    if (qEnvironmentVariableIsEmpty("ITEMBENCH_WINDOWS_HOST_DIR"))
        qputenv("ITEMBENCH_WINDOWS_HOST_DIR", WINDOWS_HOST_DIR);
    // A Wine prefix of the program's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));

    std::printf("checks run: %s (--only; choose others with --checks), --jobs %d, %d processors\n",
                qPrintable(checks), jobs, QThread::idealThreadCount());
    std::printf("%-10s %-14s %9s %11s %9s %12s\n", "modules", "folder size", "wall s", "s/module", "x alone", "parent KiB");
    double linuxRatio = 0;
    bool ok = benchmarkKind({"linux", QStringLiteral(LINUX_MODULE_PATH)}, sizes, checks, jobs, work.path(), &linuxRatio);

    if (!linuxOnly) {
        QElapsedTimer clock;
        clock.start();
        HostStartProblem problem;
        const WineInstallation wine = findWine();
        if (!ensureWinePrefix(wine, &problem)) {
            std::fprintf(stderr, "no Wine prefix in %s: %s\n", qPrintable(problem.path), qPrintable(problem.output));
            return 1;
        }
        // One server for every host of every module, kept warm throughout.
        QProcess server;
        server.setProcessEnvironment(wineEnvironment());
        server.setProgram(wine.server);
        server.setArguments({QStringLiteral("-p")});
        server.startDetached();
        std::printf("(Wine prefix made and its server started in %.1f s, not counted)\n", clock.elapsed() / 1000.0);
        ok = benchmarkKind({"windows64", QStringLiteral(WINDOWS_MODULE_PATH)}, sizes, checks, jobs, work.path(), nullptr) && ok;
        QProcess stop;
        stop.setProcessEnvironment(wineEnvironment());
        stop.start(wine.server, {QStringLiteral("-k")});
        stop.waitForFinished(10000);
    }
    if (linuxRatio > 0)
        std::printf("100 Linux modules with --jobs %d: %.1fx one module's check (goal <= %.0fx)\n", jobs, linuxRatio,
                    kGoalPerModule * 100);
    return ok ? 0 : 1;
}
