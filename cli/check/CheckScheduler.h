#pragma once

// Runs checks in worker processes (CheckWorker.h) over a WorkerPool, with a
// bound on how many run at once. One bound for every library being
// checked, so that checking many modules never starts more hosts than
// asked for. A worker goes on to the next check of its library, then to
// another library's (the worker ends the host it kept first: hosts are
// never shared between modules).

#include "CheckOutcome.h"

#include <QList>
#include <QString>

#include <functional>

struct CheckTask {
    QString library; // absolute
    const CheckDefinition *check = nullptr;
};

struct CheckSchedule {
    qint64 timeoutMs = 10000;
    int jobs = 0; // at most this many workers at a time; 0: all at once
    QStringList workerOptions; // more options for each worker (checkWorkerOptions)
    bool showWorkerErrors = false; // the workers' standard error reaches ours (--verbose)
};

// Runs every task and returns their outcomes in the tasks' order. Tasks
// start in their order; finished(index) is called as each one ends, with
// the outcome already in place.
QList<CheckOutcome> runCheckTasks(const QList<CheckTask> &tasks, const CheckSchedule &schedule,
                                  const std::function<void(qsizetype index, const CheckOutcome &)> &finished = {});
