/*
 * Holds the ordered table of checks and answers lookups in it by name. The table is built on the
 * first call of allChecks and stays as it is afterwards, so a pointer findCheck returns remains
 * good until the program ends. checkStatusText is separate from the table and puts a verdict into
 * words.
 */
#include "Check.h"
#include "Checks.h"

const std::vector<CheckDefinition> &allChecks()
{
    static const std::vector<CheckDefinition> checks = {
        {"exports", "the ten entry points are exported as code; other names are listed", checkExports},
        {"reload", "20 load-run-release cycles; a fresh load's getters give the same values each time",
         checkReload},
        {"answers", "ok 1, dont-know 2, leave 5, close 2; leave refused in lesson types 2 and 3",
         checkAnswers},
        {"item-limit", "an item limit of 2 s ends the window with 1 in time", checkItemLimit},
        {"lesson-limit", "a lesson limit ends the window with 1 in time, at once when run out",
         checkLessonLimit},
        {"texts", "text getters give terminated, well-formed UTF-16, the same twice", checkTexts},
        {"destroy", "DestroyMyDLGForm twice is safe and leaves no window", checkDestroy},
        {"start-date", "PrepareStartT takes a valid start with 0, and month 13 without a crash", checkStartDate},
        {"memory", "resident memory grows less than 1 MiB over 200 cycles", checkMemory},
        // Its host must end within the check for what outlives it to show.
        {"processes", "nothing the module starts outlives its host, after any check", checkProcesses, false, true},
        {"inputs", "edge-case and seeded random records: no crash, hang, odd result or broken text",
         checkInputs},
        {"memcheck", "under valgrind: no invalid access, uninitialised decision or lost memory (--memcheck)",
         checkMemcheck, true, true},
    };
    return checks;
}

// The match is exact and case-sensitive: "memory" finds its entry, "Memory" does not. An unknown
// or empty name gives null, which the caller has to test for.
const CheckDefinition *findCheck(const QString &name)
{
    for (const CheckDefinition &check : allChecks()) {
        if (name == QLatin1String(check.name))
            return &check;
    }
    return nullptr;
}

QString checkStatusText(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Passed:
        return QStringLiteral("passed");
    case CheckStatus::Failed:
        return QStringLiteral("failed");
    case CheckStatus::NotApplicable:
        // Leaves the switch for the return below it, which also covers a value that is no
        // enumerator.
        break;
    }
    return QStringLiteral("not applicable");
}
