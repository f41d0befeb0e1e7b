#pragma once

// Runs checks, each in a worker process of its own (CheckWorker.h), with a
// bound on how many run at once. One bound for every library being checked,
// so that checking many modules never starts more hosts than asked for.

#include "CheckReport.h"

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
};

// Runs every task and returns their outcomes in the tasks' order. Tasks
// start in their order; finished(index) is called as each one ends, with
// the outcome already in place.
QList<CheckOutcome> runCheckTasks(const QList<CheckTask> &tasks, const CheckSchedule &schedule,
                                  const std::function<void(qsizetype index, const CheckOutcome &)> &finished = {});
