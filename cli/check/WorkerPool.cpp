#include "WorkerPool.h"

#include "Cancellation.h"
#include "SignalText.h"
#include "WorkerLifetime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <vector>

namespace {

// How long a worker told to stop may take to end its hosts and exit
// before it is killed.
constexpr int kWorkerStopMs = 3000;

// A worker process and the one task it runs now.
struct Worker {
    QProcess *process = nullptr;
    QString group;
    qsizetype task = -1; // running now; -1 between tasks
    QElapsedTimer clock;
    QByteArray pending; // output up to the end of the current report's line
};

} // namespace

QString stoppedTaskText(int signal, bool started)
{
    const QString abbreviation = signalAbbreviation(signal);
    const QString by = abbreviation.isEmpty() ? QString() : QStringLiteral(" by ") + abbreviation;
    return started ? QStringLiteral("stopped%1 before it ended").arg(by) : QStringLiteral("not run: stopped%1").arg(by);
}

void runWorkerTasks(const WorkerTasks &tasks)
{
    const qsizetype count = tasks.count;
    std::vector<bool> taken(size_t(count), false);
    std::vector<Worker *> workers; // the ones running, at most jobs
    QEventLoop loop;
    qsizetype done = 0;
    const qsizetype jobs = tasks.jobs > 0 ? tasks.jobs : count;
    qsizetype firstUntaken = 0;
    int stoppedBy = 0;

    const auto nextUntaken = [&](const auto &wanted) -> qsizetype {
        while (firstUntaken < count && taken[size_t(firstUntaken)])
            ++firstUntaken;
        for (qsizetype i = firstUntaken; i < count; ++i) {
            if (!taken[size_t(i)] && wanted(i))
                return i;
        }
        return -1;
    };
    const auto hasWorker = [&](const QString &group) {
        for (const Worker *worker : workers) {
            if (worker->group == group)
                return true;
        }
        return false;
    };
    // The worker's task is over, reported or not; a worker stopped by the
    // signal says nothing about its task.
    const auto settle = [&](Worker *worker, const std::function<void(qsizetype, qint64)> &report) {
        const qsizetype index = worker->task;
        worker->task = -1;
        ++done;
        if (stoppedBy != 0)
            tasks.stopped(index, stoppedBy, true, worker->clock.elapsed());
        else
            report(index, worker->clock.elapsed());
    };
    // The next task to start when no worker runs it yet: of a group no
    // worker is on yet first, so that each worker goes through the tasks
    // of one group; then any task left, so that one group's tasks still
    // run side by side when the jobs allow it.
    const auto nextForNewGroup = [&] {
        const qsizetype index = nextUntaken([&](qsizetype i) { return !hasWorker(tasks.group(i)); });
        return index >= 0 ? index : nextUntaken([](qsizetype) { return true; });
    };
    std::function<void()> startWorkers;
    // Hands the worker the next task of its group, else one of another
    // group; or lets it end.
    const auto handOn = [&](Worker *worker) {
        qsizetype next = nextUntaken([&](qsizetype i) { return tasks.group(i) == worker->group; });
        bool newGroup = false;
        if (next < 0 && stoppedBy == 0) {
            next = nextForNewGroup();
            newGroup = next >= 0;
            if (newGroup)
                worker->group = tasks.group(next);
        }
        if (next < 0) {
            worker->process->closeWriteChannel();
            return;
        }
        taken[size_t(next)] = true;
        worker->task = next;
        worker->clock.start();
        worker->process->write(tasks.handOn(next, newGroup));
    };
    const auto ended = [&](Worker *worker) {
        if (worker->task >= 0) {
            settle(worker, [&](qsizetype index, qint64 ms) { tasks.ended(index, *worker->process, worker->pending, ms); });
        }
        // Let the process go now, so that memory does not grow with the
        // number of tasks.
        worker->process->disconnect();
        worker->process->deleteLater();
        std::erase(workers, worker);
        delete worker;
        if (done == count && workers.empty())
            loop.quit();
        else
            startWorkers();
    };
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
        for (qsizetype i = 0; i < count; ++i) {
            if (taken[size_t(i)])
                continue;
            taken[size_t(i)] = true;
            ++done;
            tasks.stopped(i, signal, false, 0);
        }
        for (Worker *worker : workers)
            worker->process->terminate();
        killStragglers.start(kWorkerStopMs);
        if (done == count && workers.empty())
            loop.quit();
    };
    QObject::connect(&Cancellation::instance(), &Cancellation::requested, &loop, stop);
    startWorkers = [&] {
        while (stoppedBy == 0 && qsizetype(workers.size()) < jobs) {
            const qsizetype index = nextForNewGroup();
            if (index < 0)
                return;
            taken[size_t(index)] = true;
            auto *worker = new Worker;
            worker->group = tasks.group(index);
            worker->task = index;
            worker->process = new QProcess(&loop);
            workers.push_back(worker);
            QProcess *process = worker->process;
            // What the module and the toolkit say on their error stream is
            // not the report.
            if (tasks.showWorkerErrors)
                process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            else
                process->setStandardErrorFile(QProcess::nullDevice());
            // A worker whose parent is gone (killed) ends its hosts and
            // itself as on a termination signal.
            endWorkerWithThisProcess(*process);
            QObject::connect(process, &QProcess::readyReadStandardOutput, &loop, [&, worker] {
                worker->pending += worker->process->readAllStandardOutput();
                if (!tasks.handOn)
                    return; // one task: its report is all the output
                qsizetype end = 0;
                while (worker->task >= 0 && (end = worker->pending.indexOf('\n')) >= 0) {
                    const QByteArray line = worker->pending.left(end);
                    worker->pending.remove(0, end + 1);
                    settle(worker, [&](qsizetype i, qint64 ms) { tasks.reported(i, line, ms); });
                    handOn(worker);
                }
            });
            QObject::connect(process, &QProcess::finished, &loop, [&, worker] {
                worker->pending += worker->process->readAllStandardOutput();
                const qsizetype end = worker->pending.indexOf('\n');
                if (tasks.handOn && worker->task >= 0 && end >= 0) {
                    const QByteArray line = worker->pending.left(end);
                    settle(worker, [&](qsizetype i, qint64 ms) { tasks.reported(i, line, ms); });
                    worker->pending.clear();
                }
                ended(worker);
            });
            QObject::connect(process, &QProcess::errorOccurred, &loop, [&, worker](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    ended(worker);
            });
            worker->clock.start();
            process->start(QCoreApplication::applicationFilePath(), tasks.arguments(index));
        }
    };
    if (Cancellation::isRequested())
        stop(Cancellation::signalNumber());
    startWorkers();
    if (!workers.empty())
        loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
