/*
 * Turns checks into tasks for runWorkerTasks() and turns what comes back into outcomes. The
 * callbacks set on WorkerTasks share one list of outcomes, which keeps the order of the tasks
 * whatever order they end in. A task that is reported, ends without a report or is stopped goes
 * through settle(), which fills in its outcome before finished sees it.
 */
#include "CheckScheduler.h"

#include "CheckWorker.h"
#include "WorkerPool.h"

#include <QProcess>

namespace {

CheckResult stoppedResult(int signal, bool started)
{
    CheckResult result = CheckResult::failed(stoppedTaskText(signal, started));
    // Nothing was found about the module: an error of the run, not a finding.
    result.hostFailed = true;
    result.cancelledBy = signal;
    result.started = started;
    return result;
}

} // namespace

QList<CheckOutcome> runCheckTasks(const QList<CheckTask> &tasks, const CheckSchedule &schedule,
                                  const std::function<void(qsizetype, const CheckOutcome &)> &finished)
{
    QList<CheckOutcome> outcomes(tasks.size());
    // Names are filled in before the pool runs, because the arguments callback reads them from
    // here.
    for (qsizetype i = 0; i < tasks.size(); ++i)
        outcomes[i].name = QLatin1String(tasks.at(i).check->name);
    const auto settle = [&](qsizetype index, const CheckResult &result, qint64 ms) {
        CheckOutcome &outcome = outcomes[index];
        outcome.durationMs = ms;
        outcome.result = result;
        if (finished)
            finished(index, outcome);
    };

    WorkerTasks work;
    work.count = tasks.size();
    work.jobs = schedule.jobs;
    work.showWorkerErrors = schedule.showWorkerErrors;
    work.group = [&](qsizetype i) { return tasks.at(i).library; };
    work.arguments = [&](qsizetype i) {
        return checkWorkerArguments(outcomes[i].name, schedule.timeoutMs, tasks.at(i).library, schedule.workerOptions);
    };
    work.handOn = [&](qsizetype i, bool newLibrary) {
        // The library line goes ahead of the check name in the same write, so the worker runs that
        // check against the new library.
        const QByteArray line = newLibrary ? checkWorkerLibraryLine(tasks.at(i).library) : QByteArray();
        return line + QByteArray(tasks.at(i).check->name) + '\n';
    };
    work.reported = [&](qsizetype i, const QByteArray &line, qint64 ms) { settle(i, checkWorkerResult(line), ms); };
    work.ended = [&](qsizetype i, const QProcess &worker, const QByteArray &, qint64 ms) {
        if (worker.error() == QProcess::FailedToStart) {
            settle(i, CheckResult::failed(QStringLiteral("the check's own process could not be started")), ms);
            return;
        }
        settle(i, checkWorkerEnded(worker), ms);
    };
    work.stopped = [&](qsizetype i, int signal, bool started, qint64 ms) {
        settle(i, stoppedResult(signal, started), ms);
    };
    // The callbacks hold references to locals of this function, which stay valid because this call
    // returns only once the tasks are settled.
    runWorkerTasks(work);
    return outcomes;
}
