#pragma once

// Tasks run in worker processes of this same executable, with a bound on
// how many run at once: the scheduling of `check` (a check per task) and
// of `test` (a case per task). Tasks start in their order. A worker that
// takes more than one task (handOn set) goes on to the next task of its
// group (its library) when it has reported one, then to another group's,
// which spares a process start per task; it is handed one task at a time,
// so a worker that crashes takes down only the task it was running, and
// the tasks after it go to a new worker. Without handOn each worker runs
// one task and all it prints is that task's report.
//
// A termination signal (Cancellation) stops it: no task starts any more,
// the workers are told to stop and killed when they take too long.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

struct WorkerTasks {
    qsizetype count = 0;
    int jobs = 0; // at most this many workers at a time; 0: all at once
    bool showWorkerErrors = false; // the workers' standard error reaches ours

    // The group of a task: a worker keeps to one group while it has tasks.
    std::function<QString(qsizetype task)> group;
    // The arguments that start a worker on its first task.
    std::function<QStringList(qsizetype task)> arguments;
    // The line on its standard input that hands a worker its next task;
    // newGroup when the task is of another group than the one before.
    std::function<QByteArray(qsizetype task, bool newGroup)> handOn;

    // A worker reported a task on one line of its standard output.
    std::function<void(qsizetype task, const QByteArray &line, qint64 ms)> reported;
    // A worker ended while it ran a task: without handOn its one task, with
    // everything it printed; else one it had not reported.
    std::function<void(qsizetype task, const QProcess &worker, const QByteArray &output, qint64 ms)> ended;
    // A task stopped by a termination signal: under way (started) or not begun.
    std::function<void(qsizetype task, int signal, bool started, qint64 ms)> stopped;
};

// Runs every task; each of them gets exactly one of the calls above.
void runWorkerTasks(const WorkerTasks &tasks);

// What a task stopped by signal says: "stopped by SIGTERM before it ended",
// "not run: stopped by SIGTERM".
QString stoppedTaskText(int signal, bool started);
