#pragma once

#include "IsolatedRun.h"

#include <QStringList>

// What a recorded run's getters gave, as expectations (ItemExpectation.h)
// that a replay must meet: PrepareAndShowModal's value and every getter's.
// A text the module did not hand out whole (null, unterminated, gone with
// the call, changed between readings) gets no expectation; notes says why,
// one line each.
QStringList recordedExpectations(const IsolatedRunOutcome &outcome, QStringList *notes);
