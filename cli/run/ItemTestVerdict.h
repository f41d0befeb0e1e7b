#pragma once

// What the steps and expectations of a run (`run --step`, `--expect`) come
// to: a step that could not be taken is the test's fault (usage, exit 2),
// an expectation not met and a window the steps left open are the
// module's (a contract finding, exit 7).

#include "IsolatedRun.h"
#include "ItemExpectation.h"
#include "RunVerdict.h"

#include <QJsonArray>
#include <QList>
#include <QStringList>

// Adds the findings to verdict; checks holds each expectation's check, in
// order (empty when the run did not complete).
void judgeItemTest(const IsolatedRunOutcome &outcome, const QStringList &steps,
                   const QList<ItemExpectation> &expectations, RunVerdict &verdict,
                   QList<ExpectationCheck> &checks);

// Each step with its outcome and detail, and each expectation with what
// was expected and what the run gave, for --format json.
QJsonArray stepsJson(const IsolatedRunOutcome &outcome, const QStringList &steps);
QJsonArray expectationsJson(const QList<ItemExpectation> &expectations, const QList<ExpectationCheck> &checks);

// The file a screenshot step saves its picture to; empty for another step.
QString screenshotStepFile(const QString &step);

// The same as lines, for the body of a JUnit test case.
QStringList itemTestLines(const IsolatedRunOutcome &outcome, const QStringList &steps,
                          const QList<ItemExpectation> &expectations, const QList<ExpectationCheck> &checks);
