#pragma once

// One check of the item module contract: a function with a stable
// kebab-case name that runs against a library in host processes of its own
// and says passed, failed or not applicable, with a short reason and notes.

#include "ItemHostSession.h"
#include "LeftoverProcesses.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

enum class CheckStatus { Passed, Failed, NotApplicable };

// The item window as one ending of a check showed it, for the HTML report.
struct CheckPicture {
    QString ending; // "ok", "dont-know", "item limit", ...
    QByteArray png;
    int width = 0;
    int height = 0;
    QString moment; // "as shown", "as it ended"
};

// What the module returned at one ending of a check, for the HTML report:
// the sixteen report lines a run prints, or why there are none.
struct CheckReturned {
    QString ending;
    QStringList lines;
    QString missing;
};

struct CheckResult {
    CheckStatus status = CheckStatus::Passed;
    QString reason;
    QStringList notes;
    // Non-zero (an ExitCode, ExitCodes.h) when the library could not be loaded at all,
    // so that no check can say anything about it.
    int startError = 0;
    QString startErrorMessage;
    // Failed because a host crashed or hung on the way: the module could
    // not be checked to the end (an error rather than a failure in JUnit).
    bool hostFailed = false;
    // Stopped by this termination signal (SIGTERM from a CI system that
    // cancels the job); started tells whether the check had begun.
    int cancelledBy = 0;
    bool started = true;
    // Processes of the module found running after the check, and ended.
    QList<LeftoverProcess> leftovers;
    // Taken when CheckContext::pictures asked for them.
    QList<CheckPicture> pictures;
    QList<CheckReturned> returned;

    static CheckResult passed(const QString &reason) { return of(CheckStatus::Passed, reason); }
    static CheckResult failed(const QString &reason) { return of(CheckStatus::Failed, reason); }
    static CheckResult notApplicable(const QString &reason) { return of(CheckStatus::NotApplicable, reason); }

private:
    static CheckResult of(CheckStatus status, const QString &reason)
    {
        CheckResult result;
        result.status = status;
        result.reason = reason;
        return result;
    }
};

struct CheckContext {
    QString libraryPath; // absolute
    HostKind hostKind = HostKind::Linux;
    // The longest one call may take when nothing else bounds it (--timeout).
    qint64 callTimeoutMs = 10000;
    // The inputs check's random records: the seed they are drawn from and
    // how many (negative: the check's default).
    std::uint64_t seed = 0;
    int randomInputs = -1;
    // How long a host may take to start (HostOptions::startTimeoutMs).
    qint64 hostStartTimeoutMs = HostOptions::kDefaultStartTimeoutMs;
    // Keep pictures of the item window of each ending a check drives, and
    // what the module returned there.
    bool pictures = false;
    // The report folder (--report): the inputs check writes its replays in
    // its "replays" folder. Empty: in a private folder of their own.
    QString reportFolder;
    // Set: each host's frames and output are traced under this label (--verbose).
    QString traceLabel;
    // The check may take the host an earlier check of this process left
    // (keepableHost), and leave its own for the next.
    bool sharesHost = false;
};

using CheckFunction = CheckResult (*)(const CheckContext &);

struct CheckDefinition {
    const char *name;    // what --only and --skip take
    const char *summary; // one line for --help
    CheckFunction run;
    // Left out unless asked for by name (or by its own option).
    bool onRequestOnly = false;
    // Runs in hosts started for it alone, never one another check used.
    bool freshHosts = false;
};

// How many host failures (crashes, hangs; not calls past their time) the
// checks of this process took.
int hostFailuresTaken();

// Every check, in the order they are reported.
const std::vector<CheckDefinition> &allChecks();
const CheckDefinition *findCheck(const QString &name);

QString checkStatusText(CheckStatus status); // "passed", "failed", "not applicable"
