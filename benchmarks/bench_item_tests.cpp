// What the steps of `itembench test` cost: a test file of 200 cases over 10
// modules (copies of the quiz under distinct names), each case three steps
// (a choice, ten keys typed, a click) and two expectations, against
// `itembench run` of the same module with no steps, measured in the same
// run of this program.
//
//   bench_item_tests [CASES [MODULES [BASELINE_RUNS [JOBS]]]]   (200 10 20 4)
//
// Prints the baseline (the median wall time of one `itembench run`, no
// steps, the window answered ok; half of the runs before the test file and
// half after, so that a change in the machine's load shows in both), then
// the test file with --jobs 1: the median case (the wall time of its run,
// steps included) against the baseline, with the goal, and the test
// command's own share per case (its wall time less its cases'); then with
// --jobs JOBS, the wall time per case when cases run side by side. Goal:
// the steps add under 50 ms per case beyond the waits they ask for (these
// ask for none).
#include "CountArgument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Timed {
    double seconds = 0;
    QByteArray output;
};

// One itembench command's wall time and output; nullopt when it failed.
std::optional<Timed> timed(const QStringList &arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(ITEMBENCH_PATH), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_item_tests: itembench %s ended with %d\n", qPrintable(arguments.join(u' ')),
                     process.exitCode());
        return std::nullopt;
    }
    return Timed{clock.nsecsElapsed() / 1e9, process.readAllStandardOutput()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString moduleName(int index)
{
    return QStringLiteral("libquiz_%1.so").arg(index, 2, 10, QLatin1Char('0'));
}

QString testFile(int cases, int modules)
{
    QString text;
    for (int i = 0; i < cases; ++i) {
        text += QStringLiteral("[[case]]\nname = \"case %1\"\nmodule = \"%2\"\n"
                               "steps = ['choose \"Волга\"', 'type \"Каспийское\" into \"Ответ\"', 'click \"Готово\"']\n"
                               "expect = ['GetMyResult = 1', 'GetMyEntAnswer = \"Каспийское\"']\n\n")
                    .arg(i + 1)
                    .arg(moduleName(i % modules));
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cases = countArgument(argc, argv, 1, 200);
    const int modules = countArgument(argc, argv, 2, 10);
    const int baselineRuns = countArgument(argc, argv, 3, 20);
    const int jobs = countArgument(argc, argv, 4, 4);
    if (cases < 0 || modules < 0 || baselineRuns < 0 || jobs < 0) {
        std::fprintf(stderr, "usage: bench_item_tests [CASES [MODULES [BASELINE_RUNS [JOBS]]]]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir dir;
    for (int i = 0; i < modules; ++i) {
        if (!QFile::copy(QStringLiteral(QUIZ_MODULE_PATH), dir.filePath(moduleName(i)))) {
            std::fprintf(stderr, "bench_item_tests: cannot copy %s\n", QUIZ_MODULE_PATH);
            return 1;
        }
    }
    const QString file = dir.filePath(QStringLiteral("items.toml"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(testFile(cases, modules).toUtf8()) < 0)
        return 1;
    out.close();

    // The baseline: a run of each module in turn, no steps.
    std::vector<double> runs;
    const auto measureBaseline = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const std::optional<Timed> run = timed({QStringLiteral("run"), dir.filePath(moduleName(i % modules))});
            if (!run)
                return false;
            runs.push_back(run->seconds * 1000);
        }
        return true;
    };
    if (!measureBaseline((baselineRuns + 1) / 2))
        return 1;
    const std::optional<Timed> serial = timed({QStringLiteral("test"), file, QStringLiteral("--jobs"), QStringLiteral("1"),
                                               QStringLiteral("--format"), QStringLiteral("json")});
    const std::optional<Timed> parallel =
        timed({QStringLiteral("test"), file, QStringLiteral("--jobs"), QString::number(jobs)});
    if (!serial || !parallel || !measureBaseline(baselineRuns / 2))
        return 1;

    std::vector<double> caseMs;
    const QJsonArray results = QJsonDocument::fromJson(serial->output).object().value(QLatin1String("cases")).toArray();
    for (const QJsonValue &result : results)
        caseMs.push_back(result.toObject().value(QLatin1String("durationMs")).toDouble());
    if (int(caseMs.size()) != cases) {
        std::fprintf(stderr, "bench_item_tests: the test file's JSON has %zu cases, not %d\n", caseMs.size(), cases);
        return 1;
    }
    double casesTotal = 0;
    for (const double ms : caseMs)
        casesTotal += ms;
    const double perRun = median(runs);
    const double perCase = median(caseMs);
    const double added = perCase - perRun;
    const double ownShare = (serial->seconds * 1000 - casesTotal) / cases;
    std::printf("run, no steps (baseline: median of %d runs)          %7.1f ms per run\n", baselineRuns, perRun);
    std::printf("test, %d cases over %d modules, --jobs 1: median case %7.1f ms, %+.1f ms against the baseline "
                "(goal: under +50 ms) %s\n",
                cases, modules, perCase, added, added < 50 ? "met" : "NOT MET");
    std::printf("  the test command's own share                    %7.1f ms per case (wall %.1f s)\n", ownShare,
                serial->seconds);
    std::printf("test, %d cases over %d modules, --jobs %d             %7.1f ms per case (%.2f times the baseline)\n",
                cases, modules, jobs, parallel->seconds / cases * 1000, parallel->seconds / cases * 1000 / perRun);
    return 0;
}
