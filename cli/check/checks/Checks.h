#pragma once

// The checks, one function each; CheckRegistry.cpp names and orders them.

#include "Check.h"
#include "CheckOutcome.h"

CheckResult checkExports(const CheckContext &context);
CheckResult checkReload(const CheckContext &context);
CheckResult checkAnswers(const CheckContext &context);
CheckResult checkItemLimit(const CheckContext &context);
CheckResult checkLessonLimit(const CheckContext &context);
CheckResult checkTexts(const CheckContext &context);
CheckResult checkDestroy(const CheckContext &context);
CheckResult checkStartDate(const CheckContext &context);
CheckResult checkMemory(const CheckContext &context);
CheckResult checkInputs(const CheckContext &context);
CheckResult checkMemcheck(const CheckContext &context);
CheckResult checkProcesses(const CheckContext &context);

// Puts what every check's worker found left running into the processes
// check's verdict, or, when that check is not run, into a note of the
// check that left it.
void reportLeftoverProcesses(QList<CheckOutcome> &outcomes);
