// What the steps of `itembench test` cost: a test file of 200 cases over 10
// modules (copies of the quiz under distinct names), each case three steps
// (a choice, ten keys typed, a click) and two expectations, against
// `itembench run` of the same module with no steps, measured in the same
// run of this program.
//
//   bench_item_tests [CASES [MODULES [ROUNDS [JOBS]]]]   (200 10 20 4)
//
// First ROUNDS pairs, taken in turn so that a change in the machine's load
// falls on both alike: `itembench run` of a module with no steps (the
// baseline, the window answered ok) and the same run with a case's steps
// and expectations; the medians of each and of the pairs' differences,
// with the goal. Then the test file with --jobs 1: its wall time per case
// and the test command's own share (its wall time less its cases'), and
// with --jobs JOBS, the wall time per case when cases run side by side.
// Goal: the steps add under 50 ms per case beyond the waits they ask for
// (these ask for none).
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

const QStringList kSteps{QStringLiteral("choose \"Волга\""), QStringLiteral("type \"Каспийское\" into \"Ответ\""),
                         QStringLiteral("click \"Готово\"")};
const QStringList kExpectations{QStringLiteral("GetMyResult = 1"), QStringLiteral("GetMyEntAnswer = \"Каспийское\"")};

// A TOML array of literal strings.
QString tomlArray(const QStringList &texts)
{
    QStringList quoted;
    for (const QString &text : texts)
        quoted << u'\'' + text + u'\'';
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

QString testFile(int cases, int modules)
{
    QString text;
    for (int i = 0; i < cases; ++i) {
        text += QStringLiteral("[[case]]\nname = \"case %1\"\nmodule = \"%2\"\nsteps = %3\nexpect = %4\n\n")
                    .arg(i + 1)
                    .arg(moduleName(i % modules), tomlArray(kSteps), tomlArray(kExpectations));
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cases = countArgument(argc, argv, 1, 200);
    const int modules = countArgument(argc, argv, 2, 10);
    const int rounds = countArgument(argc, argv, 3, 20);
    const int jobs = countArgument(argc, argv, 4, 4);
    if (cases < 0 || modules < 0 || rounds < 0 || jobs < 0) {
        std::fprintf(stderr, "usage: bench_item_tests [CASES [MODULES [ROUNDS [JOBS]]]]\n");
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

    // The pairs: a run with no steps, then the same module's run with a case's steps.
    std::vector<double> bare, stepped, added;
    for (int i = 0; i < rounds; ++i) {
        const QString module = dir.filePath(moduleName(i % modules));
        QStringList withSteps{QStringLiteral("run"), module};
        for (const QString &step : kSteps)
            withSteps << QStringLiteral("--step") << step;
        for (const QString &expectation : kExpectations)
            withSteps << QStringLiteral("--expect") << expectation;
        const std::optional<Timed> plain = timed({QStringLiteral("run"), module});
        const std::optional<Timed> driven = timed(withSteps);
        if (!plain || !driven)
            return 1;
        bare.push_back(plain->seconds * 1000);
        stepped.push_back(driven->seconds * 1000);
        added.push_back(stepped.back() - bare.back());
    }
    const std::optional<Timed> serial = timed({QStringLiteral("test"), file, QStringLiteral("--jobs"), QStringLiteral("1"),
                                               QStringLiteral("--format"), QStringLiteral("json")});
    const std::optional<Timed> parallel =
        timed({QStringLiteral("test"), file, QStringLiteral("--jobs"), QString::number(jobs)});
    if (!serial || !parallel)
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
    const double perRun = median(bare);
    const double addedBySteps = median(added);
    const double ownShare = (serial->seconds * 1000 - casesTotal) / cases;
    std::printf("run, no steps (baseline: median of %d)               %7.1f ms per run\n", rounds, perRun);
    std::printf("run with a case's 3 steps and 2 expectations (median) %7.1f ms: the steps add %+.1f ms "
                "(median of %d pairs; goal: under +50 ms) %s\n",
                median(stepped), addedBySteps, rounds, addedBySteps < 50 ? "met" : "NOT MET");
    std::printf("test, %d cases over %d modules, --jobs 1             %7.1f ms per case (median case %.1f ms), "
                "the test command's own share %.1f ms per case\n",
                cases, modules, serial->seconds / cases * 1000, median(caseMs), ownShare);
    std::printf("test, %d cases over %d modules, --jobs %d             %7.1f ms per case (%.2f times the baseline)\n",
                cases, modules, jobs, parallel->seconds / cases * 1000, parallel->seconds / cases * 1000 / perRun);
    return 0;
}
