/*
 * Runs each task by starting this same program again as a worker, and gathers the results through
 * process signals in a local event loop. startNext fills the free places, and finish stores a
 * result, frees its place and calls startNext again, until the last result ends the loop. Both
 * share the counters started and done, whose difference is the number of workers running.
 */
#include "CheckScheduler.h"

#include "CheckWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <memory>
#include <vector>

namespace {

// One check running in a worker process of its own.
struct WorkerRun {
    QProcess *process = nullptr;
    QElapsedTimer clock;
    bool finished = false;
};

} // namespace

QList<CheckOutcome> runCheckTasks(const QList<CheckTask> &tasks, const CheckSchedule &schedule,
                                  const std::function<void(qsizetype, const CheckOutcome &)> &finished)
{
    QList<CheckOutcome> outcomes(tasks.size());
    // Sized once and never grown, so references to entries stay valid while other workers start
    // and end.
    std::vector<WorkerRun> runs(size_t(tasks.size()));
    QEventLoop loop;
    qsizetype started = 0;
    qsizetype done = 0;
    const qsizetype jobs = schedule.jobs > 0 ? schedule.jobs : tasks.size();
    // Declared ahead of its body because finish calls it and it in turn connects signals to
    // finish.
    std::function<void()> startNext;
    const auto finish = [&](qsizetype index, const CheckResult &result) {
        WorkerRun &run = runs[size_t(index)];
        CheckOutcome &outcome = outcomes[index];
        outcome.durationMs = run.clock.elapsed();
        outcome.result = result;
        run.finished = true;
        // A worker's process is done with: let it go now, so that memory
        // does not grow with the number of checks.
        run.process->disconnect();
        // finish is called from the process's own signals, so deleting it outright would destroy
        // an object still in use; disconnecting first keeps it from reporting twice.
        run.process->deleteLater();
        run.process = nullptr;
        ++done;
        if (finished)
            finished(index, outcome);
        if (done == tasks.size())
            loop.quit();
        else
            startNext();
    };
    startNext = [&] {
        // With jobs 2 and five tasks, two start and the loop stops at 2 - 0; when one ends, 2 - 1
        // is below 2 and the third starts.
        while (started < tasks.size() && started - done < jobs) {
            const qsizetype index = started++;
            const CheckTask &task = tasks.at(index);
            WorkerRun &run = runs[size_t(index)];
            outcomes[index].name = QLatin1String(task.check->name);
            run.process = new QProcess(&loop);
            // What the module and the toolkit say on their error stream is
            // not the checks' report.
            run.process->setStandardErrorFile(QProcess::nullDevice());
            QObject::connect(run.process, &QProcess::finished, &loop,
                             [&, index] { finish(index, checkWorkerResult(*runs[size_t(index)].process)); });
            QObject::connect(run.process, &QProcess::errorOccurred, &loop,
                             [&, index](QProcess::ProcessError error) {
                                 // QProcess emits no finished signal when the start fails, so that
                                 // case ends here. Other errors, such as a crash, are left to
                                 // finished, or the task would be counted twice.
                                 if (error == QProcess::FailedToStart && !runs[size_t(index)].finished)
                                     finish(index, CheckResult::failed(QStringLiteral("the check's own process could not be started")));
                             });
            run.clock.start();
            run.process->start(QCoreApplication::applicationFilePath(),
                               checkWorkerArguments(outcomes[index].name, schedule.timeoutMs, task.library, schedule.workerOptions));
        }
    };
    startNext();
    // With no tasks, or when every start failed at once, quit has no later call to come from, and
    // exec would wait forever.
    if (done < tasks.size())
        loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return outcomes;
}
