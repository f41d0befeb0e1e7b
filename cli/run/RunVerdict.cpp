/*
 * Judges the outcome of one isolated run and words what was found. judgeRun starts from "passed"
 * and branches on how the run ended: a failed host goes to judgeHostFailure, a completed run to
 * judgeCompleted, which checks return values and passes four getter texts to judgeText. Findings
 * are recorded through fail(), where the first one fixes exit code, status and failing call and
 * later ones only add their message. The order of the checks is therefore their precedence, and
 * threads or processes left behind are looked at last. The remaining functions supply names and
 * phrases for the messages.
 */
#include "RunVerdict.h"

#include "SignalText.h"

#include "Cancellation.h"
#include "CrashReportText.h"
#include "EntryPointHintText.h"
#include "ExitCodes.h"
#include "HostStartText.h"
#include "LibraryFile.h"
#include "ModuleText.h"


namespace {

using Status = IsolatedRunOutcome::Status;

// An empty text is taken to mean that the exception offered no message because it does not derive
// from std::exception.
QString cppExceptionText(const QString &what)
{
    return what.isEmpty() ? QStringLiteral("a C++ exception that is no std::exception")
                          : QStringLiteral("an uncaught C++ exception: %1").arg(what);
}

// Whole seconds print without decimals: 30000 gives "30 s", 1500 gives "1.5 s".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0) + QStringLiteral(" s");
}

// Which limit a call ran past, in the terms the user gave it.
QString timedOutText(int ihpCall, const RunLimit &limit)
{
    const QString call = callName(ihpCall);
    using Source = RunLimit::Source;
    // A limit the user gave is quoted as it is, with no derivation: 5000 ms read as "ran past
    // --timeout 5 s".
    if (limit.source == Source::Given || limit.source == Source::None)
        return QStringLiteral("%1 ran past --timeout %2").arg(call, seconds(limit.ms));
    if (limit.source == Source::Default)
        return QStringLiteral("%1 did not return within %2, the limit of a run whose inputs set none "
                              "(give --timeout SECONDS, or none)")
            .arg(call, seconds(limit.ms));
    QString basis;
    // Given, None and Default have returned above, so the default branch here stands for
    // AnswerAfter. A new source needs its own case, or it would be described as a scripted answer.
    switch (limit.source) {
    case Source::ItemLimit:
        basis = QStringLiteral("the item limit of %1").arg(seconds(limit.basisMs));
        break;
    case Source::LessonLimit:
        basis = QStringLiteral("what was left of the lesson limit, %1").arg(seconds(limit.basisMs));
        break;
    case Source::StepWaits:
        basis = QStringLiteral("the steps' waits of %1").arg(seconds(limit.basisMs));
        break;
    default:
        basis = QStringLiteral("the answer at %1").arg(seconds(limit.basisMs));
        break;
    }
    // For the window the input limit is what the user knows, so it comes first. An item limit of
    // 60000 ms with a margin of 30000 reads "the window did not end within the item limit of 60 s
    // (waited 90 s)".
    if (ihpCall == IHP_CALL_PrepareAndShowModal)
        return QStringLiteral("the window did not end within %1 (waited %2)").arg(basis, seconds(limit.ms));
    // The margin is worked out as the difference, not taken from the constant, so it stays right
    // when the options set another one. A limit of 90000 on a basis of 60000 reads "90 s (the item
    // limit of 60 s plus 30 s)".
    return QStringLiteral("%1 did not return within %2 (%3 plus %4)")
        .arg(call, seconds(limit.ms), basis, seconds(limit.ms - limit.basisMs));
}

// The first finding decides the status; later ones are listed as well.
void fail(RunVerdict &verdict, int exitCode, const char *status, const QString &call, const QString &message)
{
    // Exit code 0 means that nothing was found yet, so callers must pass a non-zero code; with 0
    // the next finding would overwrite this one. After a crash, a process left behind adds its
    // message but the status stays "crashed".
    if (verdict.exitCode == 0) {
        verdict.exitCode = exitCode;
        verdict.status = QLatin1String(status);
        verdict.failingCall = call;
    }
    verdict.messages << message;
}

void judgeHostFailure(const IsolatedRunOutcome &outcome, const QString &library, const RunLimit &limit,
                      RunVerdict &verdict)
{
    const HostFailure &failure = outcome.failure;
    const QString call = callName(failure.call);
    // Between the release and the host's end only a thread the module
    // left running runs its code.
    const QString crashedWhere = failure.call == IHP_CALL_RELEASED
        ? QStringLiteral("after the library was released, in a thread it left running")
        : QStringLiteral("in ") + call;
    // Carries its own colon, so that messages can append it without leaving a stray one when there
    // is no detail.
    const QString detail = failure.detail.isEmpty() ? QString() : QStringLiteral(": ") + failure.detail;
    // A Windows host's own description already names the place.
    const QString place = outcome.hostKind == HostKind::Linux ? crashPlacePhrase(failure.crash)
                                                              : namedFramePhrase(failure.crash);
    if (verdict.backtrace.isEmpty())
        verdict.backtrace = crashBacktraceLines(failure.crash, library);
    switch (failure.kind) {
    case HostFailure::Kind::Signal:
        fail(verdict, ExitCrashed, "crashed", call,
             QStringLiteral("the module crashed %1: %2%3").arg(crashedWhere, signalText(failure.signal), place));
        break;
    // The order of the tests matters, because the code's meaning depends on the host: on Linux it
    // is a signal number, on Windows an exception code. That code is printed only when the host
    // sent no description, as eight hex digits padded with zeros, so 5 reads 0x00000005.
    case HostFailure::Kind::Fault:
        // Code 0: no signal, an exception the host caught; the detail says which.
        if (failure.code == 0)
            fail(verdict, ExitCrashed, "crashed", call,
                 QStringLiteral("the module crashed in %1: %2").arg(call, cppExceptionText(failure.detail)));
        else if (outcome.hostKind == HostKind::Linux)
            fail(verdict, ExitCrashed, "crashed", call,
                 QStringLiteral("the module crashed %1: %2%3%4").arg(crashedWhere, signalText(int(failure.code)), detail, place));
        else if (!failure.detail.isEmpty()) // the host's description names the exception with its code
            fail(verdict, ExitCrashed, "crashed", call,
                 QStringLiteral("the module crashed in %1: %2%3").arg(call, failure.detail, place));
        else
            fail(verdict, ExitCrashed, "crashed", call,
                 QStringLiteral("the module crashed in %1: exception 0x%2%3")
                     .arg(call)
                     .arg(failure.code, 8, 16, QLatin1Char('0'))
                     .arg(place));
        break;
    case HostFailure::Kind::Exited:
        fail(verdict, ExitCrashed, "crashed", call,
             QStringLiteral("the module ended its process in %1 with exit status %2").arg(call).arg(failure.exitCode));
        break;
    // A failed host that names no kind of failure is treated like a broken protocol; without this
    // case the run would keep the status "passed".
    case HostFailure::Kind::ProtocolError:
    case HostFailure::Kind::None:
        fail(verdict, ExitCrashed, "crashed", call,
             QStringLiteral("the item host broke down in %1%2").arg(call, detail));
        break;
    case HostFailure::Kind::NotResponding:
        fail(verdict, ExitHung, "hung", call, QStringLiteral("the module stopped responding in %1%2").arg(call, detail));
        break;
    case HostFailure::Kind::TimedOut:
        // Takes the call's number, not its name, because the text differs for PrepareAndShowModal.
        fail(verdict, ExitHung, "hung", call, timedOutText(failure.call, limit));
        break;
    // No module call had begun, so the finding is charged to the item host itself. The limit
    // quoted is the one the failure carries, which may differ from the limit of a call.
    case HostFailure::Kind::StartTimedOut:
        fail(verdict, ExitHung, "hung", callName(IHP_CALL_NONE),
             QStringLiteral("the item host did not start within %1 s; the machine may be too busy (a longer "
                            "--timeout gives it longer)")
                 .arg(double(failure.limitMs) / 1000.0));
        break;
    case HostFailure::Kind::Cancelled: {
        // Without an abbreviation for the signal the words " by ..." drop out. The exit code
        // depends on the signal here, unlike in the other cases, which use fixed codes.
        const QString abbreviation = signalAbbreviation(failure.signal);
        const QString by = abbreviation.isEmpty() ? QString() : QStringLiteral(" by ") + abbreviation;
        fail(verdict, Cancellation::exitStatusFor(failure.signal), "cancelled", call,
             QStringLiteral("the run was stopped%1 in %2; the item host was ended").arg(by, call));
        break;
    }
    case HostFailure::Kind::StartFailed:
        // The host never ran, so this counts as a library that could not be loaded, not as a crash
        // of the module.
        fail(verdict, ExitNotLoadable, "not-loadable", callName(IHP_CALL_LOAD),
             QStringLiteral("cannot start an item host for the library: %1").arg(describeStartProblem(failure.start)));
        break;
    }
}

QString shortened(const QString &text)
{
    // Counted in UTF-16 units: a text of 40 is shown whole, one of 41 as its first 40 and three
    // dots.
    constexpr qsizetype kShown = 40;
    return text.size() > kShown ? text.left(kShown) + QStringLiteral("...") : text;
}

// A getter's text that the module left null or unterminated, or that did
// not outlive its call.
void judgeText(const char *getter, const HostText &text, RunVerdict &verdict, bool sentLoneSurrogate)
{
    // One getter yields at most one finding. The states that make the text itself doubtful come
    // first, and the check for lone surrogates runs only on a text that passed them. It is skipped
    // when the inputs held a lone surrogate, since the module may just be handing that back.
    if (text.state == IHP_TEXT_NULL)
        fail(verdict, ExitContract, "contract", QLatin1String(getter),
             QStringLiteral("%1 returned a null text, not an empty one %2").arg(QLatin1String(getter), nullTextCause()));
    else if (text.state == IHP_TEXT_UNTERMINATED)
        fail(verdict, ExitContract, "contract", QLatin1String(getter),
             QStringLiteral("%1 returned a text with no end within %2 characters")
                 .arg(QLatin1String(getter))
                 .arg(IHP_MAX_TEXT_UNITS));
    else if (text.state == IHP_TEXT_ON_STACK)
        fail(verdict, ExitContract, "contract", QLatin1String(getter),
             QStringLiteral("%1 returned a pointer into the calling thread's stack, a text gone once the call "
                            "returned (it read \"%2\")")
                 .arg(QLatin1String(getter), shortened(text.text)));
    else if (text.state == IHP_TEXT_CHANGED)
        fail(verdict, ExitContract, "contract", QLatin1String(getter),
             QStringLiteral("%1 returned a text that did not outlive the call: \"%2\" at once, \"%3\" when read "
                            "again, after the host reused its stack and heap or called the other getters")
                 .arg(QLatin1String(getter), shortened(text.text), shortened(text.later)));
    else if (const QString problem = sentLoneSurrogate ? QString() : loneSurrogateText(text.text); !problem.isEmpty())
        fail(verdict, ExitContract, "contract", QLatin1String(getter),
             QStringLiteral("%1 returned a text that is not well-formed UTF-16: %2").arg(QLatin1String(getter), problem));
}

void judgeCompleted(const IsolatedRunOutcome &outcome, RunVerdict &verdict, bool sentLoneSurrogate,
                    const QString &validStartSent)
{
    // An empty validStartSent switches this check off, so a start that is not known to be valid
    // may be answered with non-zero.
    if (!validStartSent.isEmpty() && outcome.startReturn != 0)
        fail(verdict, ExitContract, "contract", callName(IHP_CALL_PrepareStartT),
             QStringLiteral("PrepareStartT returned %1 for a valid lesson start (%2): a valid start is taken with 0, "
                            "non-zero is for a date that does not exist")
                 .arg(outcome.startReturn)
                 .arg(validStartSent));
    // Compared as optionals: a run with no answer outcome does not equal a refusal and gives no
    // finding.
    if (outcome.answerOutcome == std::optional<std::uint32_t>(IHP_ANSWERED_REFUSED))
        fail(verdict, ExitContract, "contract", callName(IHP_CALL_PrepareAndShowModal),
             QStringLiteral("the window refused the answer: %1").arg(outcome.answerDetail));
    const std::int32_t result = outcome.mmodres;
    // A result outside the three does not end the judging; the getters' texts are still checked,
    // so one run can report several breaches.
    if (result != ITEM_RESULT_DONE && result != ITEM_RESULT_DONT_KNOW && result != ITEM_RESULT_LEAVE_TEST)
        fail(verdict, ExitContract, "contract", callName(IHP_CALL_PrepareAndShowModal),
             QStringLiteral("PrepareAndShowModal returned %1, not 1, 2 or 5").arg(result));
    // With several bad texts, the first in this order becomes the failing call. The integer
    // getters and GetMyResult are not judged here.
    const RunValues &values = outcome.values;
    judgeText("GetMyQuestion", values.question, verdict, sentLoneSurrogate);
    judgeText("GetMyScriptForReturn", values.scriptForReturn, verdict, sentLoneSurrogate);
    judgeText("GetMyEntAnswer", values.entAnswer, verdict, sentLoneSurrogate);
    judgeText("GetMyCorrectAnswer", values.correctAnswer, verdict, sentLoneSurrogate);
}

} // namespace

// Lets code outside this namespace add a finding under the same rule: it sets the status only when
// the verdict has none yet.
void failVerdict(RunVerdict &verdict, int exitCode, const char *status, const QString &call, const QString &message)
{
    fail(verdict, exitCode, status, call, message);
}

QString processCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 process") : QStringLiteral("%1 processes").arg(count);
}

// Names at most the given number of processes and counts the rest: five processes with shown at 3
// give three names and "2 more".
QString processListText(const QList<LeftoverProcess> &processes, int shown)
{
    QStringList names;
    for (const LeftoverProcess &process : processes) {
        if (names.size() == shown)
            break;
        names << QStringLiteral("%1 (pid %2)").arg(process.command).arg(process.pid);
    }
    if (processes.size() > shown)
        names << QStringLiteral("%1 more").arg(processes.size() - shown);
    return names.join(QStringLiteral(", "));
}

QString callName(int ihpCall)
{
    switch (ihpCall) {
    case IHP_CALL_LOAD:
        return QStringLiteral("loading the library");
    case IHP_CALL_UNLOAD:
        return QStringLiteral("releasing the library");
    case IHP_CALL_RELEASED:
        return QStringLiteral("after the release");
    case IHP_CALL_NONE:
        return QStringLiteral("the item host");
    // Entry points go by their own names. A number without one still gets a readable text, so 99
    // would read "call 99" if no entry point had it.
    default: {
        const QString name = entryPointName(ihpCall);
        return name.isEmpty() ? QStringLiteral("call %1").arg(ihpCall) : name;
    }
    }
}

// The outcome's status picks the one branch that words the main finding; what the module left
// behind is judged after it. Callers get "passed" back only if no check called fail().
RunVerdict judgeRun(const IsolatedRunOutcome &outcome, const QString &library, const RunLimit &limit,
                    bool sentLoneSurrogate, const QString &validStartSent)
{
    RunVerdict verdict;
    verdict.status = QStringLiteral("passed");
    const QString loading = callName(IHP_CALL_LOAD);
    switch (outcome.status) {
    case Status::NoFile: {
        // A pipe or a device is named for what it is: the user may not know.
        const FileKind kind = fileKindOf(library);
        fail(verdict, ExitNotLoadable, "not-loadable", loading,
             kind == FileKind::Missing || kind == FileKind::Regular
                 ? QStringLiteral("no library file at %1").arg(library)
                 : QStringLiteral("%1 is %2, not a library file").arg(library, fileKindPhrase(kind)));
        break;
    }
    case Status::LoadFailed:
        fail(verdict, ExitNotLoadable, "not-loadable", loading,
             QStringLiteral("cannot load %1: %2").arg(library, outcome.reason));
        break;
    case Status::MissingEntryPoints:
        // The plural follows the count: one name reads "entry point", two read "entry points",
        // joined by a comma.
        fail(verdict, ExitMissingEntryPoints, "missing-entry-points", loading,
             QStringLiteral("%1 lacks the entry point%2 %3")
                 .arg(library, QLatin1String(outcome.missingEntryPoints.size() == 1 ? "" : "s"),
                      outcome.missingEntryPoints.join(QStringLiteral(", "))));
        // Added straight to the messages, after fail(), so that the hints follow the finding and
        // the first message stays the one that names the missing entry points.
        verdict.messages << entryPointHintLines(library, outcome.missingEntryPoints);
        break;
    case Status::HostFailed:
        judgeHostFailure(outcome, library, limit, verdict);
        break;
    case Status::Completed:
        judgeCompleted(outcome, verdict, sentLoneSurrogate, validStartSent);
        break;
    case Status::StepsUnsupported:
        // In this status the outcome's reason holds the host's protocol version, not a sentence as
        // it does after a failed load. It counts as a usage error, since the module did nothing
        // wrong.
        fail(verdict, ExitUsage, "unsupported", callName(IHP_CALL_PrepareAndShowModal),
             QStringLiteral("this host cannot drive windows yet (it speaks protocol version %1): run %2 without --step")
                 .arg(outcome.reason, library));
        break;
    }
    // Asked only of a completed run: elsewhere the module may not have reached DestroyMyDLGForm,
    // and its threads would prove nothing.
    if (outcome.status == Status::Completed && outcome.threadsLeft > 0)
        fail(verdict, ExitContract, "contract", callName(IHP_CALL_RELEASED),
             QStringLiteral("the module left %1 running after DestroyMyDLGForm and its release: a caller that goes on "
                            "crashes once %2 the code that is gone (end and join them in DestroyMyDLGForm)")
                 .arg(outcome.threadsLeft == 1 ? QStringLiteral("1 thread") : QStringLiteral("%1 threads").arg(outcome.threadsLeft),
                      outcome.threadsLeft == 1 ? QStringLiteral("it runs") : QStringLiteral("one runs")));
    // Checked whatever the status, so a crashed run also lists the processes it left. It then adds
    // a message without changing the exit code; after a run that passed so far it turns the
    // verdict into a contract failure.
    if (!outcome.leftovers.isEmpty())
        fail(verdict, ExitContract, "contract", callName(IHP_CALL_NONE),
             QStringLiteral("the module left %1 running after its host ended, now ended: %2")
                 .arg(processCount(outcome.leftovers.size()), processListText(outcome.leftovers)));
    return verdict;
}

QString nullTextCause()
{
    // GCC replaces the address of a local that escapes by a null pointer.
    return QStringLiteral("(GCC compiles `return local_array;` to return null, warning -Wreturn-local-addr: "
                          "keep the text in static or allocated memory)");
}
