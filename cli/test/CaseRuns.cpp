/*
 * Runs the chosen cases of a test file as worker processes and turns what each printed and how it
 * ended into a CaseResult. runCases hands the worker pool callbacks that share two lists, the
 * results and the expected pictures, both indexed by the case's position in the request. The
 * arguments callback builds a command line and notes the picture files it asks for. When the run
 * ends, its JSON report and exit status become the result and the noted files are read into it;
 * when it is stopped, they are only deleted.
 */
#include "CaseRuns.h"

#include "ExitCodes.h"
#include "ItemTestVerdict.h"
#include "OutputFile.h"
#include "WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

// Backslashes are doubled before quotes are escaped; the other way round, the backslash put before
// a quote would be doubled too. So a"b becomes "a\"b" with its outer quotes.
QString quoted(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

// A picture the run wrote into the private folder, taken and removed.
struct PictureFile {
    QString label;
    QString path;
    QString name;
};

// The run's arguments, with the pictures going into folder when wanted.
QStringList runArguments(const ItemTestCase &testCase, qsizetype index, const CaseRunSettings &settings,
                         const QString &folder, QList<PictureFile> &pictures)
{
    QStringList arguments{QStringLiteral("run")};
    int step = 0;
    for (qsizetype i = 0; i < testCase.runArguments.size(); ++i) {
        QString argument = testCase.runArguments.at(i);
        // An argument is a step when the one before it is --step. All steps are counted, not just
        // screenshots, so that the number in a label matches the step's place in the case.
        const bool isStep = i > 0 && testCase.runArguments.at(i - 1) == QLatin1String("--step");
        if (isStep)
            ++step;
        // A screenshot step that names a file is pointed at the private folder instead. For index
        // 2 and its second step the file is case-3-step-2.png; the index in the name keeps cases
        // that share the folder apart.
        if (isStep && settings.pictures && !screenshotStepFile(argument).isEmpty()) {
            const QString name = QStringLiteral("case-%1-step-%2.png").arg(index + 1).arg(step);
            pictures << PictureFile{QStringLiteral("step %1").arg(step), folder + u'/' + name, name};
            argument = QStringLiteral("screenshot ") + quoted(pictures.last().path);
        }
        arguments << argument;
    }
    if (settings.pictures) {
        const QString shown = QStringLiteral("case-%1-shown.png").arg(index + 1);
        // Put first although it is added after the steps, so that the list runs in the order of
        // the pictures: as shown, the steps, as it ended.
        pictures.prepend(PictureFile{QStringLiteral("as shown"), folder + u'/' + shown, shown});
        arguments << QStringLiteral("--screenshot") << pictures.first().path;
        const QString end = QStringLiteral("case-%1-end.png").arg(index + 1);
        pictures.append(PictureFile{QStringLiteral("as it ended"), folder + u'/' + end, end});
        arguments << QStringLiteral("--screenshot-at-end") << pictures.last().path;
    }
    // A case without steps, or of the in-built module, has nothing to show
    // slowed: it runs as it would unseen.
    if (settings.show && !testCase.steps.isEmpty() && !testCase.module.isEmpty())
        arguments << QStringLiteral("--show");
    arguments << QStringLiteral("--format") << QStringLiteral("json");
    if (settings.verbose)
        arguments << QStringLiteral("--verbose");
    return arguments;
}

// Sorts an exit status by who is at fault: the test, the module, or neither.
CaseResult::Status statusOf(int exitCode)
{
    switch (exitCode) {
    case ExitOk:
        return CaseResult::Status::Passed;
    case ExitUsage:
        return CaseResult::Status::WrongTest;
    case ExitContract:
    case ExitMissingEntryPoints:
        return CaseResult::Status::Failed;
    default:
        // stoppedResult adds the signal's number to ExitCancelledBase, so a status above the base
        // means a run that was cancelled; the rest are errors.
        return exitCode > ExitCancelledBase ? CaseResult::Status::NotRun : CaseResult::Status::Error;
    }
}

// The case's result from what its run printed and how it ended.
CaseResult resultOf(const QProcess &process, const QByteArray &output)
{
    CaseResult result;
    const QJsonDocument document = QJsonDocument::fromJson(output);
    // Output that is not valid JSON gives a null document, which is no object. A crash counts as
    // an error even if a whole report was printed before it.
    if (process.exitStatus() != QProcess::NormalExit || !document.isObject()) {
        result.status = CaseResult::Status::Error;
        result.exitCode = ExitHung;
        // A failed start is asked for first, since such a process has no exit of its own to
        // describe.
        result.message = QStringLiteral("the case's own run ended without a report (%1)")
                             .arg(process.error() == QProcess::FailedToStart ? QStringLiteral("it could not be started")
                                  : process.exitStatus() == QProcess::CrashExit
                                      ? QStringLiteral("crashed")
                                      : QStringLiteral("exit status %1").arg(process.exitCode()));
        result.findings << result.message;
        return result;
    }
    // From here on the exit status decides the result; the report only adds the findings that
    // explain it.
    result.run = document.object();
    result.exitCode = process.exitCode();
    result.status = statusOf(result.exitCode);
    const QJsonObject failure = result.run.value(QLatin1String("failure")).toObject();
    for (const QJsonValue &finding : failure.value(QLatin1String("findings")).toArray())
        result.findings << finding.toString();
    // value(0) gives an empty string when there are no findings, as for a case that passed.
    result.message = result.findings.value(0);
    if (result.exitCode == ExitWriteFailed && result.message.isEmpty())
        result.message = QStringLiteral("a picture of the case could not be written");
    return result;
}

// The result of a case that a signal kept from ending, made without any output. Signal 15 gives
// ExitCancelledBase + 15, the form that statusOf reads as NotRun.
CaseResult stoppedResult(int signal, bool started)
{
    CaseResult result;
    result.status = CaseResult::Status::NotRun;
    result.exitCode = ExitCancelledBase + signal;
    result.message = stoppedTaskText(signal, started);
    result.cancelledBy = signal;
    result.started = started;
    return result;
}

} // namespace

QString caseStatusName(CaseResult::Status status)
{
    switch (status) {
    case CaseResult::Status::Passed:
        return QStringLiteral("passed");
    case CaseResult::Status::Failed:
        return QStringLiteral("failed");
    case CaseResult::Status::Error:
        return QStringLiteral("error");
    case CaseResult::Status::WrongTest:
        return QStringLiteral("wrong-test");
    case CaseResult::Status::NotRun:
        break;
    }
    return QStringLiteral("not-run");
}

QList<CaseResult> runCases(const ItemTestFile &file, const QList<qsizetype> &indexes, const CaseRunSettings &settings)
{
    // Both lists get their full size before any run starts. The callbacks fill them by position,
    // so the results keep the order of indexes whichever run ends first.
    QList<CaseResult> results(indexes.size());
    QList<QList<PictureFile>> pictures(indexes.size());
    // The runs write their pictures where only this user can reach them;
    // the report takes them from there through its own folder.
    std::optional<OutputFolder> scratch;
    if (settings.pictures) {
        QString error;
        scratch = OutputFolder::makePrivate(QStringLiteral("itembench-test-"), &error);
    }
    const QString folder = scratch ? scratch->path() : QString();
    CaseRunSettings used = settings;
    // When the private folder cannot be made, the cases still run, but without pictures.
    used.pictures = settings.pictures && scratch.has_value();

    WorkerTasks work;
    work.count = indexes.size();
    work.jobs = settings.jobs;
    work.showWorkerErrors = settings.verbose;
    work.group = [&](qsizetype i) { return file.cases.at(indexes.at(i)).module; };
    // Fills pictures[i] as it builds the arguments; the two callbacks below rely on that list to
    // find the files.
    work.arguments = [&](qsizetype i) {
        return runArguments(file.cases.at(indexes.at(i)), indexes.at(i), used, folder, pictures[i]);
    };
    work.ended = [&](qsizetype i, const QProcess &process, const QByteArray &output, qint64 ms) {
        results[i] = resultOf(process, output);
        results[i].ms = ms;
        // A picture that was never written, say because the run ended early, fails to open and is
        // left out of the result. The others are read into memory, as their files do not outlast
        // this call.
        for (const PictureFile &picture : pictures.at(i)) {
            QFile taken(picture.path);
            if (taken.open(QIODevice::ReadOnly))
                results[i].pictures << CasePicture{picture.label, picture.name, taken.readAll()};
            taken.remove();
        }
    };
    work.stopped = [&](qsizetype i, int signal, bool started, qint64 ms) {
        results[i] = stoppedResult(signal, started);
        results[i].ms = ms;
        for (const PictureFile &picture : pictures.at(i))
            QFile::remove(picture.path);
    };
    // The callbacks refer to local variables and to files in the scratch folder, so all of them
    // must have run before this returns.
    runWorkerTasks(work);
    if (scratch)
        QDir(folder).removeRecursively();
    return results;
}
