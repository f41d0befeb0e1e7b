#include "CheckScheduler.h"

#include "SignalText.h"
#include "WorkerLifetime.h"

#include "Cancellation.h"
#include "CheckWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <vector>


namespace {

// How long a worker told to stop may take to end its hosts and exit
// before it is killed.
constexpr int kWorkerStopMs = 3000;

CheckResult stoppedResult(int signal, bool started)
{
    const QString abbreviation = signalAbbreviation(signal);
    const QString by = abbreviation.isEmpty() ? QString() : QStringLiteral(" by ") + abbreviation;
    CheckResult result = CheckResult::failed(started ? QStringLiteral("stopped%1 before it ended").arg(by)
                                                     : QStringLiteral("not run: stopped%1").arg(by));
    // Nothing was found about the module: an error of the run, not a finding.
    result.hostFailed = true;
    result.cancelledBy = signal;
    result.started = started;
    return result;
}

// A worker process and the one check it runs now. A worker is handed one
// check at a time, so that its crash ends that check alone.
struct Worker {
    QProcess *process = nullptr;
    QString library;
    qsizetype task = -1; // running now; -1 between checks
    QElapsedTimer clock;
    QByteArray pending; // output up to the end of the current result's line
};

} // namespace

QList<CheckOutcome> runCheckTasks(const QList<CheckTask> &tasks, const CheckSchedule &schedule,
                                  const std::function<void(qsizetype, const CheckOutcome &)> &finished)
{
    QList<CheckOutcome> outcomes(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i)
        outcomes[i].name = QLatin1String(tasks.at(i).check->name);
    std::vector<bool> taken(size_t(tasks.size()), false);
    std::vector<Worker *> workers; // the ones running, at most jobs
    QEventLoop loop;
    qsizetype done = 0;
    const qsizetype jobs = schedule.jobs > 0 ? schedule.jobs : tasks.size();
    qsizetype firstUntaken = 0;
    int stoppedBy = 0;

    const auto nextUntaken = [&](const auto &wanted) -> qsizetype {
        while (firstUntaken < tasks.size() && taken[size_t(firstUntaken)])
            ++firstUntaken;
        for (qsizetype i = firstUntaken; i < tasks.size(); ++i) {
            if (!taken[size_t(i)] && wanted(tasks.at(i)))
                return i;
        }
        return -1;
    };
    const auto hasWorker = [&](const QString &library) {
        for (const Worker *worker : workers) {
            if (worker->library == library)
                return true;
        }
        return false;
    };
    const auto settle = [&](Worker *worker, const CheckResult &result) {
        const qsizetype index = worker->task;
        worker->task = -1;
        CheckOutcome &outcome = outcomes[index];
        outcome.durationMs = worker->clock.elapsed();
        // A worker stopped by the signal says nothing about the module.
        outcome.result = stoppedBy != 0 ? stoppedResult(stoppedBy, true) : result;
        ++done;
        if (finished)
            finished(index, outcome);
    };
    // The next check to start when no worker runs it yet: of a library no
    // worker checks yet first, so that each worker goes through the checks
    // of one library; then any check left, so that one library's checks
    // still run side by side when the jobs allow it.
    const auto nextForNewLibrary = [&] {
        const qsizetype index = nextUntaken([&](const CheckTask &task) { return !hasWorker(task.library); });
        return index >= 0 ? index : nextUntaken([](const CheckTask &) { return true; });
    };
    std::function<void()> startWorkers;
    // Hands the worker the next check of its library, else one of another
    // library, which spares a process start per module; or lets it end.
    const auto handOn = [&](Worker *worker) {
        qsizetype next = nextUntaken([&](const CheckTask &task) { return task.library == worker->library; });
        QByteArray line;
        if (next < 0 && stoppedBy == 0) {
            next = nextForNewLibrary();
            if (next >= 0) {
                worker->library = tasks.at(next).library;
                line = checkWorkerLibraryLine(worker->library);
            }
        }
        if (next < 0) {
            worker->process->closeWriteChannel();
            return;
        }
        taken[size_t(next)] = true;
        worker->task = next;
        worker->clock.start();
        worker->process->write(line + QByteArray(tasks.at(next).check->name) + '\n');
    };
    const auto ended = [&](Worker *worker, const CheckResult &whyNoResult) {
        if (worker->task >= 0)
            settle(worker, whyNoResult);
        // Let the process go now, so that memory does not grow with the
        // number of modules.
        worker->process->disconnect();
        worker->process->deleteLater();
        std::erase(workers, worker);
        delete worker;
        if (done == tasks.size() && workers.empty())
            loop.quit();
        else
            startWorkers();
    };
    // Asked to stop: no check starts any more, and the workers are told to
    // stop too: each ends its host and exits.
    QTimer killStragglers;
    killStragglers.setSingleShot(true);
    QObject::connect(&killStragglers, &QTimer::timeout, &loop, [&] {
        for (Worker *worker : workers)
            worker->process->kill();
    });
    const auto stop = [&](int signal) {
        if (stoppedBy != 0)
            return;
        stoppedBy = signal;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            if (taken[size_t(i)])
                continue;
            taken[size_t(i)] = true;
            outcomes[i].result = stoppedResult(signal, false);
            ++done;
            if (finished)
                finished(i, outcomes[i]);
        }
        for (Worker *worker : workers)
            worker->process->terminate();
        killStragglers.start(kWorkerStopMs);
        if (done == tasks.size() && workers.empty())
            loop.quit();
    };
    QObject::connect(&Cancellation::instance(), &Cancellation::requested, &loop, stop);
    startWorkers = [&] {
        while (stoppedBy == 0 && qsizetype(workers.size()) < jobs) {
            const qsizetype index = nextForNewLibrary();
            if (index < 0)
                return;
            taken[size_t(index)] = true;
            const CheckTask &task = tasks.at(index);
            auto *worker = new Worker;
            worker->library = task.library;
            worker->task = index;
            worker->process = new QProcess(&loop);
            workers.push_back(worker);
            QProcess *process = worker->process;
            // What the module and the toolkit say on their error stream is
            // not the checks' report.
            if (schedule.showWorkerErrors)
                process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            else
                process->setStandardErrorFile(QProcess::nullDevice());
            // A worker whose check process is gone (killed) ends its hosts
            // and itself as on a termination signal.
            endWorkerWithThisProcess(*process);
            QObject::connect(process, &QProcess::readyReadStandardOutput, &loop, [&, worker] {
                worker->pending += worker->process->readAllStandardOutput();
                qsizetype end = 0;
                while (worker->task >= 0 && (end = worker->pending.indexOf('\n')) >= 0) {
                    const QByteArray line = worker->pending.left(end);
                    worker->pending.remove(0, end + 1);
                    settle(worker, checkWorkerResult(line));
                    handOn(worker);
                }
            });
            QObject::connect(process, &QProcess::finished, &loop, [&, worker] {
                worker->pending += worker->process->readAllStandardOutput();
                const qsizetype end = worker->pending.indexOf('\n');
                if (worker->task >= 0 && end >= 0) {
                    settle(worker, checkWorkerResult(worker->pending.left(end)));
                    worker->pending.clear();
                }
                ended(worker, checkWorkerEnded(*worker->process));
            });
            QObject::connect(process, &QProcess::errorOccurred, &loop, [&, worker](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    ended(worker, CheckResult::failed(QStringLiteral("the check's own process could not be started")));
            });
            worker->clock.start();
            process->start(QCoreApplication::applicationFilePath(),
                           checkWorkerArguments(outcomes[index].name, schedule.timeoutMs, task.library,
                                                schedule.workerOptions));
        }
    };
    if (Cancellation::isRequested())
        stop(Cancellation::signalNumber());
    startWorkers();
    if (!workers.empty())
        loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return outcomes;
}
