/*
 * Reduces the outcomes of one module's checks to a single exit code: a library that cannot be
 * loaded outranks missing entry points, and those outrank failed checks.
 */
#include "ModuleVerdict.h"

#include "CrashNotes.h"
#include "ExitCodes.h"
#include "checks/Checks.h"

ModuleVerdict settleModuleOutcomes(QList<CheckOutcome> &outcomes)
{
    ModuleVerdict verdict;
    // This pass runs before any outcome is changed, so an early return leaves them as they were.
    for (const CheckOutcome &outcome : outcomes) {
        if (outcome.result.startError == ExitNotLoadable)
            return {ExitNotLoadable, outcome.result.startErrorMessage};
    }
    for (CheckOutcome &outcome : outcomes) {
        if (outcome.result.startError != ExitMissingEntryPoints)
            continue;
        // The first message is kept when several checks report missing entry points.
        if (verdict.exitCode != ExitMissingEntryPoints)
            verdict = {ExitMissingEntryPoints, outcome.result.startErrorMessage};
        if (outcome.name != QLatin1String("exports"))
            outcome.result = CheckResult::notApplicable(QStringLiteral("entry points are missing"));
    }
    reportLeftoverProcesses(outcomes);
    showEachBacktraceOnce(outcomes);
    if (verdict.exitCode == ExitOk && summarize(outcomes).failed > 0)
        verdict.exitCode = ExitCheckFailed;
    return verdict;
}
