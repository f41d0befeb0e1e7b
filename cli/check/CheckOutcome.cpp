/*
 * Counts check outcomes by status; each adds to one counter, so an empty list gives zeros and a
 * new status needs a case of its own here.
 */
#include "CheckOutcome.h"

CheckSummary summarize(const QList<CheckOutcome> &outcomes)
{
    CheckSummary summary;
    for (const CheckOutcome &outcome : outcomes) {
        switch (outcome.result.status) {
        case CheckStatus::Passed:
            ++summary.passed;
            break;
        case CheckStatus::Failed:
            ++summary.failed;
            break;
        case CheckStatus::NotApplicable:
            ++summary.notApplicable;
            break;
        }
    }
    return summary;
}
