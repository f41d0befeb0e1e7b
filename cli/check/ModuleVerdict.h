#pragma once

// What the outcomes of one module's checks say together: a library that
// could not be loaded at all, one that lacks entry points (only the
// exports check then has something to say), or the checks' verdicts.

#include "CheckOutcome.h"

struct ModuleVerdict {
    int exitCode = 0;       // ExitCodes.h: 0, 1, 3 or 4
    QString startError;     // why the library could not be checked, for exits 3 and 4
};

// Settles the outcomes in place (the checks that cannot say anything about a
// library lacking entry points become not applicable, a backtrace met under
// an earlier check is referred to) and gives the verdict.
ModuleVerdict settleModuleOutcomes(QList<CheckOutcome> &outcomes);
