/*
 * Weighs a run against its steps and expectations, and writes both out as JSON or as text lines.
 * judgeItemTest has to go first, since it fills the checks that expectationsJson and itemTestLines
 * match to the expectations by index. Where checks is shorter than the expectations, those two
 * report the rest as not checked.
 */
#include "ItemTestVerdict.h"

#include "ExitCodes.h"
#include "HostFrameText.h"
#include "ItemStep.h"

#include <QJsonObject>

namespace {

QString stepLabel(int index, const QString &step)
{
    // The number is put in first and the step last, so a step whose own text holds %1 or %2 is
    // shown as it was given.
    return QStringLiteral("step %1 (%2)").arg(index + 1).arg(step);
}

// The outcome may hold fewer reports than there were steps; a default report then stands in, so
// callers can loop over the steps as given.
StepReport reportOf(const IsolatedRunOutcome &outcome, int index)
{
    return index < outcome.steps.size() ? outcome.steps.at(index) : StepReport{};
}

} // namespace

void judgeItemTest(const IsolatedRunOutcome &outcome, const QStringList &steps,
                   const QList<ItemExpectation> &expectations, RunVerdict &verdict, QList<ExpectationCheck> &checks)
{
    // Cleared before the early return, so that a list used for an earlier run does not pass its
    // checks on to one that did not complete.
    checks.clear();
    if (outcome.status != IsolatedRunOutcome::Status::Completed)
        return;
    const QString showCall = callName(IHP_CALL_PrepareAndShowModal);
    bool stepFailed = false;
    for (int i = 0; i < steps.size(); ++i) {
        const StepReport report = reportOf(outcome, i);
        // A step that was not run adds no finding of its own and does not count as failed. Any
        // other outcome but done does.
        if (report.outcome == IHP_STEP_DONE || report.outcome == IHP_STEP_NOT_RUN)
            continue;
        stepFailed = true;
        failVerdict(verdict, ExitUsage, "step-failed", showCall,
                    QStringLiteral("%1: %2").arg(stepLabel(i, steps.at(i)), report.detail));
    }
    // Held back once a step failed: the open window may then just follow from that step, and the
    // module would be blamed for the test's slip. An answerOutcome that is not set compares
    // unequal, so it raises no finding either.
    if (!steps.isEmpty() && !stepFailed
        && outcome.answerOutcome == std::optional<std::uint32_t>(IHP_ANSWERED_CLOSED))
        failVerdict(verdict, ExitContract, "contract", showCall,
                    QStringLiteral("the window was still open after the last step, so it was closed: a step that "
                                   "ends it (click \"Готово\", press Enter) did not"));
    // Runs after a failed step too, and adds one check for each expectation whether met or not,
    // which keeps the indexes of both lists the same.
    for (const ItemExpectation &expectation : expectations) {
        checks << checkExpectation(expectation, outcome);
        const ExpectationCheck &check = checks.last();
        if (!check.met)
            failVerdict(verdict, ExitContract, "contract", expectation.getter,
                        QStringLiteral("expected %1: %2 should be %3, it was %4")
                            .arg(expectation.text, expectation.getter, check.expected, check.actual));
    }
}

QString screenshotStepFile(const QString &step)
{
    // No reason is asked for: a step that does not parse gives an empty name, just as a step of
    // another kind does.
    const std::optional<ItemStep> parsed = parseItemStep(step, nullptr);
    return parsed && parsed->kind == ItemStep::Kind::Screenshot ? parsed->text : QString();
}

QJsonArray stepsJson(const IsolatedRunOutcome &outcome, const QStringList &steps)
{
    QJsonArray array;
    for (int i = 0; i < steps.size(); ++i) {
        const StepReport report = reportOf(outcome, i);
        array.append(QJsonObject{{"step", steps.at(i)},
                                 {"outcome", ihp::stepOutcomeName(report.outcome)},
                                 {"detail", report.detail}});
    }
    return array;
}

QJsonArray expectationsJson(const QList<ItemExpectation> &expectations, const QList<ExpectationCheck> &checks)
{
    QJsonArray array;
    for (qsizetype i = 0; i < expectations.size(); ++i) {
        QJsonObject entry{{"expectation", expectations.at(i).text}};
        if (i < checks.size()) {
            entry.insert("met", checks.at(i).met);
            entry.insert("expected", checks.at(i).expected);
            entry.insert("actual", checks.at(i).actual);
        } else {
            entry.insert("met", QJsonValue::Null); // the run did not get to the getters
        }
        array.append(entry);
    }
    return array;
}

QStringList itemTestLines(const IsolatedRunOutcome &outcome, const QStringList &steps,
                          const QList<ItemExpectation> &expectations, const QList<ExpectationCheck> &checks)
{
    QStringList lines;
    for (int i = 0; i < steps.size(); ++i) {
        const StepReport report = reportOf(outcome, i);
        lines << QStringLiteral("%1: %2%3")
                     .arg(stepLabel(i, steps.at(i)), ihp::stepOutcomeName(report.outcome),
                          report.detail.isEmpty() ? QString() : QStringLiteral(", ") + report.detail);
    }
    for (qsizetype i = 0; i < expectations.size(); ++i) {
        if (i >= checks.size())
            lines << QStringLiteral("expect %1: not checked").arg(expectations.at(i).text);
        else
            lines << QStringLiteral("expect %1: %2 (it was %3)")
                         .arg(expectations.at(i).text, checks.at(i).met ? QStringLiteral("met") : QStringLiteral("not met"),
                              checks.at(i).actual);
    }
    return lines;
}
