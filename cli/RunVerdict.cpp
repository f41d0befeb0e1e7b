/*
 * Turns the outcome of one isolated run of a module into a verdict: a status word, an exit code,
 * the call at fault and the messages to show. judgeRun starts from "passed" and branches on the
 * outcome's status: load problems are reported there, a broken host goes to judgeHostFailure and a
 * finished run to judgeCompleted. Findings pass through fail, where the first one fixes the status
 * and exit code, so the order of the checks decides what a run with several faults is reported as.
 */
#include "RunVerdict.h"

#include "CrashText.h"
#include "EntryPointHintText.h"
#include "ExitCodes.h"

#include <csignal>
#include <cstring>

namespace {

using Status = IsolatedRunOutcome::Status;

// Signal 11 reads "signal 11 (SIGSEGV, Segmentation fault)". A number without an abbreviation
// gives only "signal N". The description depends on the locale, hence fromLocal8Bit.
QString signalName(int signal)
{
    const char *abbreviation = sigabbrev_np(signal);
    const char *description = strsignal(signal);
    if (!abbreviation)
        return QStringLiteral("signal %1").arg(signal);
    return QStringLiteral("signal %1 (SIG%2, %3)")
        .arg(signal)
        .arg(QLatin1String(abbreviation), QString::fromLocal8Bit(description));
}

// The first finding decides the status; later ones are listed as well.
void fail(RunVerdict &verdict, int exitCode, const char *status, const QString &call, const QString &message)
{
    // Exit code 0 doubles as "nothing found yet", so callers must pass a nonzero code; after a 0
    // the next finding would take over the status. If the window refuses the answer and the
    // question is null too, failingCall stays with the refusal and both messages are listed.
    if (verdict.exitCode == 0) {
        verdict.exitCode = exitCode;
        verdict.status = QLatin1String(status);
        verdict.failingCall = call;
    }
    verdict.messages << message;
}

void judgeHostFailure(const IsolatedRunOutcome &outcome, qint64 timeoutMs, RunVerdict &verdict)
{
    const HostFailure &failure = outcome.failure;
    const QString call = callName(failure.call);
    // The colon travels with the detail, so an empty detail leaves no dangling ": " in the
    // messages.
    const QString detail = failure.detail.isEmpty() ? QString() : QStringLiteral(": ") + failure.detail;
    // A Windows host's own description already names the place.
    const QString place = outcome.hostKind == HostKind::Linux ? crashPlacePhrase(failure.crash) : QString();
    // Lines already in the verdict are kept; the crash record only fills an empty backtrace.
    if (verdict.backtrace.isEmpty())
        verdict.backtrace = crashBacktraceLines(failure.crash);
    switch (failure.kind) {
    case HostFailure::Kind::Signal:
        fail(verdict, ExitCrashed, "crashed", call,
             QStringLiteral("the module crashed in %1: %2%3").arg(call, signalName(failure.signal), place));
        break;
    // Three wordings. Code 0 uses failure.detail bare, since that format has its own colon. On a
    // Linux host the code is read as a signal number. Otherwise it is printed as hexadecimal
    // padded to eight digits, so 5 becomes 0x00000005.
    case HostFailure::Kind::Fault:
        // Code 0: no signal, an exception the host caught; the detail says which.
        if (failure.code == 0)
            fail(verdict, ExitCrashed, "crashed", call,
                 QStringLiteral("the module crashed in %1: %2").arg(call, failure.detail));
        else if (outcome.hostKind == HostKind::Linux)
            fail(verdict, ExitCrashed, "crashed", call,
                 QStringLiteral("the module crashed in %1: %2%3%4").arg(call, signalName(int(failure.code)), detail, place));
        else
            fail(verdict, ExitCrashed, "crashed", call,
                 QStringLiteral("the module crashed in %1: exception 0x%2%3")
                     .arg(call)
                     .arg(failure.code, 8, 16, QLatin1Char('0'))
                     .arg(detail));
        break;
    // Counts as a crash whatever the exit status, even 0: the module must not end the host's
    // process.
    case HostFailure::Kind::Exited:
        fail(verdict, ExitCrashed, "crashed", call,
             QStringLiteral("the module ended its process in %1 with exit status %2").arg(call).arg(failure.exitCode));
        break;
    // None belongs here so that a HostFailed outcome without a stated kind still becomes a finding
    // and cannot stay "passed".
    case HostFailure::Kind::Vanished:
    case HostFailure::Kind::ProtocolError:
    case HostFailure::Kind::None:
        fail(verdict, ExitCrashed, "crashed", call,
             QStringLiteral("the item host broke down in %1%2").arg(call, detail));
        break;
    case HostFailure::Kind::NotResponding:
        fail(verdict, ExitHung, "hung", call, QStringLiteral("the module stopped responding in %1%2").arg(call, detail));
        break;
    // The limit is shown in seconds: 10000 ms reads "10" and 2500 ms reads "2.5".
    case HostFailure::Kind::TimedOut:
        fail(verdict, ExitHung, "hung", call,
             QStringLiteral("%1 ran past --timeout %2 s").arg(call).arg(double(timeoutMs) / 1000.0));
        break;
    // Put down to loading, whatever failure.call holds, because no host was there to make a call.
    case HostFailure::Kind::StartFailed:
        fail(verdict, ExitNotLoadable, "not-loadable", callName(IHP_CALL_LOAD),
             QStringLiteral("cannot start an item host for the library%1").arg(detail));
        break;
    }
}

// A getter's text that the module left null or unterminated.
void judgeText(const char *getter, const HostText &text, RunVerdict &verdict)
{
    // Only these two states are findings; a text in another state, empty or not, adds nothing.
    if (text.state == IHP_TEXT_NULL)
        fail(verdict, ExitContract, "contract", QLatin1String(getter),
             QStringLiteral("%1 returned a null text, not an empty one").arg(QLatin1String(getter)));
    else if (text.state == IHP_TEXT_UNTERMINATED)
        fail(verdict, ExitContract, "contract", QLatin1String(getter),
             QStringLiteral("%1 returned a text with no end within %2 characters")
                 .arg(QLatin1String(getter))
                 .arg(IHP_MAX_TEXT_UNITS));
}

// The checks do not stop at the first finding, so one run can list a refused answer, a wrong
// result and several bad texts together.
void judgeCompleted(const IsolatedRunOutcome &outcome, RunVerdict &verdict)
{
    // An outcome without an answer compares unequal to the engaged optional, so a run that gave
    // none is not blamed here.
    if (outcome.answerOutcome == std::optional<std::uint32_t>(IHP_ANSWERED_REFUSED))
        fail(verdict, ExitContract, "contract", callName(IHP_CALL_PrepareAndShowModal),
             QStringLiteral("the window refused the answer: %1").arg(outcome.answerDetail));
    const std::int32_t result = outcome.mmodres;
    // The accepted numbers are written out in the message, so a change to the constants tested
    // here needs one there too.
    if (result != ITEM_RESULT_DONE && result != ITEM_RESULT_DONT_KNOW && result != ITEM_RESULT_LEAVE_TEST)
        fail(verdict, ExitContract, "contract", callName(IHP_CALL_PrepareAndShowModal),
             QStringLiteral("PrepareAndShowModal returned %1, not 1, 2 or 5").arg(result));
    const RunValues &values = outcome.values;
    judgeText("GetMyQuestion", values.question, verdict);
    judgeText("GetMyScriptForReturn", values.scriptForReturn, verdict);
    judgeText("GetMyEntAnswer", values.entAnswer, verdict);
    judgeText("GetMyCorrectAnswer", values.correctAnswer, verdict);
}

} // namespace

// The codes handled here are no calls of the module's own; their phrases are worded to fit after
// "crashed in". Other codes go to hostCallName.
QString callName(int ihpCall)
{
    switch (ihpCall) {
    case IHP_CALL_LOAD:
        return QStringLiteral("loading the library");
    case IHP_CALL_UNLOAD:
        return QStringLiteral("releasing the library");
    case IHP_CALL_NONE:
        return QStringLiteral("the item host");
    default:
        return hostCallName(ihpCall);
    }
}

RunVerdict judgeRun(const IsolatedRunOutcome &outcome, const QString &library, qint64 timeoutMs)
{
    RunVerdict verdict;
    // Stands unless fail replaces it.
    verdict.status = QStringLiteral("passed");
    const QString loading = callName(IHP_CALL_LOAD);
    switch (outcome.status) {
    case Status::NoFile:
        fail(verdict, ExitNotLoadable, "not-loadable", loading, QStringLiteral("no library file at %1").arg(library));
        break;
    case Status::LoadFailed:
        // Both texts go into one arg call, so a "%1" inside the path is not taken for a
        // placeholder.
        fail(verdict, ExitNotLoadable, "not-loadable", loading,
             QStringLiteral("cannot load %1: %2").arg(library, outcome.reason));
        break;
    case Status::MissingEntryPoints:
        fail(verdict, ExitMissingEntryPoints, "missing-entry-points", loading,
             QStringLiteral("%1 lacks the entry points %2")
                 .arg(library, outcome.missingEntryPoints.join(QStringLiteral(", "))));
        // Added directly, not through fail: the hints explain the finding above and are no
        // findings themselves.
        verdict.messages << entryPointHintLines(library, outcome.missingEntryPoints);
        break;
    case Status::HostFailed:
        judgeHostFailure(outcome, timeoutMs, verdict);
        break;
    case Status::Completed:
        judgeCompleted(outcome, verdict);
        break;
    }
    return verdict;
}
