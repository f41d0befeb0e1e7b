/*
 * Answers the checks of a module that needs a host other than the Linux one from its file alone,
 * when hostCommand() finds no way to run it. The exports check compares the names from
 * peExportedNames() with kItemEntryPointNames, and the other checks become not applicable with the
 * reason. The start errors set here are the ones settleModuleOutcomes() reads to choose an exit
 * code.
 */
#include "FileOnlyChecks.h"

#include "EntryPointHintText.h"
#include "ExitCodes.h"
#include "HostCommand.h"
#include "HostStartText.h"
#include "ItemEntryPoints.h"
#include "PeExports.h"
#include "WineHost.h"

std::optional<QList<CheckOutcome>> checksWithoutHost(const QString &library, HostKind kind,
                                                     const QList<const CheckDefinition *> &checks)
{
    if (kind == HostKind::Linux)
        return std::nullopt;
    HostStartProblem whyNot;
    // The command itself is not used: the call tells whether a host can be started, and whyNot
    // holds the reason when it cannot.
    if (hostCommand(kind, HostOptions(), &whyNot))
        return std::nullopt;
    QString why = describeStartProblem(whyNot);
    if (whyNot.kind == HostStartProblem::Kind::NoWine)
        why = QStringLiteral("Wine is not installed");
    else if (whyNot.kind == HostStartProblem::Kind::NoThirtyTwoBitMachine)
        why = QStringLiteral("this machine does not run 32-bit code");
    const QString cannotRun = QStringLiteral("the DLL cannot run here: ") + why;

    const std::optional<QStringList> exported = peExportedNames(library);
    QStringList missing;
    for (const char *name : kItemEntryPointNames) {
        // With an unreadable export table missing stays empty, so the branches below must test
        // exported first or the check would pass.
        if (exported && !exported->contains(QLatin1String(name)))
            missing << QLatin1String(name);
    }
    QList<CheckOutcome> outcomes;
    for (const CheckDefinition *check : checks) {
        CheckOutcome outcome;
        outcome.name = QLatin1String(check->name);
        if (outcome.name != QLatin1String("exports")) {
            outcome.result = CheckResult::notApplicable(cannotRun);
        } else if (!exported) {
            outcome.result = CheckResult::failed(QStringLiteral("the export table cannot be read"));
            outcome.result.startError = ExitNotLoadable;
            outcome.result.startErrorMessage = outcome.result.reason;
        } else if (!missing.isEmpty()) {
            outcome.result = CheckResult::failed(QStringLiteral("missing: ") + missing.join(QStringLiteral(", ")));
            outcome.result.startError = ExitMissingEntryPoints;
            outcome.result.startErrorMessage = missingEntryPointsText(missing);
            outcome.result.notes << entryPointHintLines(library, missing);
        } else {
            outcome.result = CheckResult::passed(QStringLiteral("the ten entry points are exported (read from the file)"));
        }
        // The other checks give this as their result's reason; exports has a verdict of its own,
        // so it goes in a note.
        if (outcome.name == QLatin1String("exports"))
            outcome.result.notes << cannotRun;
        outcomes << outcome;
    }
    return outcomes;
}
