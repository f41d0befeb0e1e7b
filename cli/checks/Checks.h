/*
 * Declares the checks with one common signature: each takes the shared CheckContext by const
 * reference and returns its verdict as a CheckResult. A caller can therefore hold and run them all
 * in the same way.
 */
#pragma once

// The checks, one function each; CheckRegistry.cpp names and orders them.

#include "Check.h"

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
