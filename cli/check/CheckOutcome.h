#pragma once

// A check as it ran for one library: its name, its result and how long it
// took, and how many of a library's checks passed, failed or did not apply.

#include "checks/Check.h"

#include <QList>
#include <QString>

struct CheckOutcome {
    QString name;
    CheckResult result;
    qint64 durationMs = 0;
};

struct CheckSummary {
    int passed = 0;
    int failed = 0;
    int notApplicable = 0;
};

CheckSummary summarize(const QList<CheckOutcome> &outcomes);
