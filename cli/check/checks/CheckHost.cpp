/*
 * Runs a library's calls in a separate process and turns whatever ends that process into a
 * sentence for the report. A CheckHost goes from start() through load() to requests on session().
 * When a request returns nothing, takeFailure() comes next: it words the failure, drops the
 * session and clears the loaded state, so that load() can begin anew. runItem() wraps that path
 * for one item, and its ItemEnding feeds keepPicture() and keepReturned(). The crash notes and the
 * count of failures belong to the process, not to one CheckHost.
 */
#include "CheckHost.h"

#include "SignalText.h"

#include "CrashNotes.h"
#include "CrashReportText.h"
#include "EntryPointHintText.h"
#include "ExitCodes.h"
#include "HostStartText.h"
#include "IsolatedRun.h"
#include "ItemRun.h"
#include "KeptHost.h"
#include "ModuleText.h"
#include "VerboseTrace.h"
#include "WindowPicture.h"

#include <QDate>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A host whose GUI thread stops beating for half the call time limit,
// and at most this long, is hung: a module stuck in a loop of its own is
// told from one whose window merely does not end.
constexpr qint64 kNotRespondingMs = 5000;
constexpr qint64 kShortestNotRespondingMs = 500;

// Works from the context's call limit, not the one a CheckHost was constructed with. The default
// 10000 ms gives 5000 ms; 600 ms would give 300 and is raised to 500.
qint64 notRespondingMs(const CheckContext &context)
{
    return std::clamp(context.callTimeoutMs / 2, kShortestNotRespondingMs, kNotRespondingMs);
}

// Backtraces of the crashes met since takeCrashNotes() was called last.
// A check that feeds hundreds of inputs may crash the same way on each:
// every backtrace is shown once, and only the first few that differ.
struct CrashNotes {
    QStringList lines;
    QSet<QString> seen;
    int shown = 0;
    int repeated = 0;
    int unshown = 0;
};

constexpr int kMostBacktracesShown = 3;

CrashNotes &crashNotes()
{
    static CrashNotes notes;
    return notes;
}

// Two crashes are the same only if their whole notes agree, line by line.
void noteCrash(const QStringList &note)
{
    CrashNotes &notes = crashNotes();
    const QString key = note.join(QLatin1Char('\n'));
    if (notes.seen.contains(key)) {
        ++notes.repeated;
        return;
    }
    // A note past the cap is not put into seen, so its repeats are counted here too: a fourth kind
    // of crash met five times adds 5 to unshown and nothing to repeated.
    if (notes.shown == kMostBacktracesShown) {
        ++notes.unshown;
        return;
    }
    notes.seen.insert(key);
    ++notes.shown;
    notes.lines << note;
}

// Signal numbers are small; Windows exception codes are not.
constexpr std::uint32_t kFirstExceptionCode = 256;

// Whole seconds lose the fraction: 5000 gives "5 s", 2500 gives "2.5 s".
QString seconds(qint64 ms)
{
    return ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(" s")
                          : QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// The phrase brings its own leading space, so it can follow a word like "crashed" directly, and an
// empty one leaves no gap.
QString inCall(int call)
{
    switch (call) {
    case IHP_CALL_NONE:
        return QString();
    case IHP_CALL_LOAD:
        return QStringLiteral(" while loading the library");
    case IHP_CALL_UNLOAD:
        return QStringLiteral(" while releasing the library");
    case IHP_CALL_RELEASED:
        return QStringLiteral(" after the library was released, in a thread it left running");
    default:
        return QStringLiteral(" in ") + callName(call);
    }
}

QString signalName(int signal)
{
    const QString abbreviation = signalAbbreviation(signal);
    return abbreviation.isEmpty() ? QStringLiteral("unknown") : abbreviation;
}

QString describeFailure(const HostFailure &failure, qint64 callTimeoutMs, qint64 silentMs)
{
    const QString where = inCall(failure.call);
    // The same threshold that tells signals from exceptions picks the wording of the place: code
    // 11 takes crashPlacePhrase(), 0xC0000005 is far above 256 and takes namedFramePhrase().
    const QString place = failure.code < kFirstExceptionCode ? crashPlacePhrase(failure.crash)
                                                             : namedFramePhrase(failure.crash);
    switch (failure.kind) {
    case HostFailure::Kind::Signal:
        // The name and the place go in last and through one arg() call, which fills both markers
        // at once. With separate calls a percent sign and digit inside the first text could be
        // taken for a marker.
        return QStringLiteral("crashed%1 (signal %2, %3%4)")
            .arg(where)
            .arg(failure.signal)
            .arg(signalName(failure.signal), place);
    case HostFailure::Kind::Fault:
        // A Linux host reports the signal it caught, a Windows host the
        // exception code (0xC0000005 and the like); code 0 is a C++
        // exception.
        if (failure.code == 0)
            return failure.detail.isEmpty()
                ? QStringLiteral("crashed%1 (a C++ exception that is no std::exception)").arg(where)
                : QStringLiteral("crashed%1 (an uncaught C++ exception: %2)").arg(where, failure.detail);
        // Code 0 has returned above, so this covers 1 to 255.
        if (failure.code < kFirstExceptionCode)
            return QStringLiteral("crashed%1 (signal %2, %3%4)")
                .arg(where)
                .arg(failure.code)
                .arg(signalName(int(failure.code)), place);
        // The host's description names the exception with its code.
        if (!failure.detail.isEmpty())
            return QStringLiteral("crashed%1 (%2%3)").arg(where, failure.detail, place);
        return QStringLiteral("crashed%1 (exception 0x%2%3)").arg(where, QString::number(failure.code, 16), place);
    case HostFailure::Kind::Exited:
        return QStringLiteral("exited with status %1%2").arg(failure.exitCode).arg(where);
    case HostFailure::Kind::NotResponding:
        // silentMs is the limit as stretched by the slowdown, not the plain value from the
        // context.
        return QStringLiteral("hung%1 (no heartbeat for %2)").arg(where, seconds(silentMs));
    case HostFailure::Kind::TimedOut:
        return QStringLiteral("still running%1 after %2").arg(where, seconds(callTimeoutMs));
    case HostFailure::Kind::ProtocolError:
        return QStringLiteral("the host broke its protocol%1: %2").arg(where, failure.detail);
    case HostFailure::Kind::StartFailed:
        return QStringLiteral("the item host could not be started: %1").arg(describeStartProblem(failure.start));
    case HostFailure::Kind::StartTimedOut:
        return QStringLiteral("the item host did not start within %1").arg(seconds(failure.limitMs));
    case HostFailure::Kind::Cancelled:
        return QStringLiteral("stopped%1 by %2 before the check ended").arg(where, signalName(failure.signal));
    case HostFailure::Kind::None:
        break;
    }
    return QStringLiteral("the host failed%1").arg(where);
}

int failuresTaken = 0;

} // namespace

int hostFailuresTaken()
{
    return failuresTaken;
}

CheckHost::CheckHost(const CheckContext &context, qint64 callTimeoutMs)
    : context_(context)
    , callTimeoutMs_(callTimeoutMs)
{
}

CheckHost::~CheckHost()
{
    if (!session_)
        return;
    // A host under a wrapper is not passed on: the next check would take it for an ordinary one
    // and hold it to limits that are not stretched.
    if (!context_.sharesHost || !wrapper_.isEmpty()) {
        session_->quit();
        return;
    }
    // Released, the host may serve the next check; a release that fails
    // ends it, as quitting it would have.
    if (loaded_ && !session_->hasFailed() && session_->unload())
        loaded_ = false;
    // Still set when the release failed or the session had failed before it. Such a host is quit,
    // so that the next check does not get one with a module left in it. A host that was started
    // but holds no library may be kept.
    if (loaded_)
        session_->quit();
    else
        keepOrEndHost(std::move(session_), context_.libraryPath);
}

// Takes effect at the next start(), as a running session keeps its limits. A slowdown below 1
// counts as 1, because zero would turn the limits it multiplies into 0 ms.
void CheckHost::runUnder(const QStringList &wrapper, int slowdown)
{
    wrapper_ = wrapper;
    slowdown_ = std::max(1, slowdown);
}

bool CheckHost::start(CheckResult *result)
{
    if (session_)
        return true;
    HostOptions options;
    // Stretched after the clamp, so the result may pass the usual ceiling: 5000 ms with a slowdown
    // of 20 gives 100000 ms. The clamped value is at most 5000, so the cast to int loses nothing.
    options.notRespondingAfterMs = int(notRespondingMs(context_)) * slowdown_;
    options.callTimeoutMs = callTimeoutMs_;
    // A host under a memory checker starts and quits that much slower.
    options.startTimeoutMs = context_.hostStartTimeoutMs * slowdown_;
    // Multiplies the default of the options object made above; as that is new on each start, the
    // factor does not pile up.
    options.quitTimeoutMs *= slowdown_;
    options.linuxHostWrapper = wrapper_;
    if (!context_.traceLabel.isEmpty())
        options.trace = verboseTrace(context_.traceLabel);
    if (context_.sharesHost && wrapper_.isEmpty()) {
        // A kept host was set up for the check that left it, so this check's own limits and trace
        // are put in place before its first call.
        session_ = takeKeptHost(context_.hostKind);
        if (session_) {
            session_->setOptions(options);
            return true;
        }
    }
    HostFailure failure;
    session_ = ItemHostSession::start(context_.hostKind, options, &failure);
    if (session_)
        return true;
    // A host that is slow to start says nothing about the library: this
    // check fails, the others go on.
    if (failure.kind == HostFailure::Kind::StartTimedOut) {
        *result = CheckResult::failed(describeFailure(failure, callTimeoutMs_, options.notRespondingAfterMs));
        return false;
    }
    // Without a host no check can run: the library cannot be loaded here.
    *result = CheckResult::failed(describeFailure(failure, callTimeoutMs_, options.notRespondingAfterMs));
    result->startError = ExitNotLoadable;
    result->startErrorMessage = result->reason;
    return false;
}

bool CheckHost::load(CheckResult *result)
{
    if (loaded_)
        return true;
    if (!start(result))
        return false;
    const std::optional<LoadReply> reply = session_->load(context_.libraryPath);
    // No reply means that the host itself failed during the load. That is a finding about the
    // module, so startError stays 0, unlike after a reply that refuses the library.
    if (!reply) {
        *result = CheckResult::failed(takeFailure());
        return false;
    }
    // Stored for refusals as well. After one, the host goes on running with loaded_ false, so
    // another load() sends the request again instead of starting a new process.
    loadReply_ = *reply;
    switch (reply->status) {
    case IHP_LOAD_OK:
        loaded_ = true;
        return true;
    case IHP_LOAD_MISSING_ENTRY:
        *result = CheckResult::failed(QStringLiteral("missing or not code: ") + reply->missingEntryPoints.join(QStringLiteral(", ")));
        result->startError = ExitMissingEntryPoints;
        result->startErrorMessage = missingEntryPointsText(reply->missingEntryPoints);
        result->notes << entryPointHintLines(context_.libraryPath, reply->missingEntryPoints);
        return false;
    case IHP_LOAD_NO_FILE:
        *result = CheckResult::failed(QStringLiteral("no such file"));
        break;
    default:
        *result = CheckResult::failed(reply->reason.isEmpty() ? QStringLiteral("the library could not be loaded") : reply->reason);
        break;
    }
    result->startError = ExitNotLoadable;
    result->startErrorMessage = result->reason;
    return false;
}

// Ends the session whatever the kind of failure. Called again without a new start, it returns "no
// host", adds nothing to the count and leaves lastFailureTimedOut() as it was.
QString CheckHost::takeFailure()
{
    if (!session_)
        return QStringLiteral("no host");
    const HostFailure &failure = session_->failure();
    // Kept in a member because the session is gone when the caller asks for it.
    lastFailureTimedOut_ = failure.kind == HostFailure::Kind::TimedOut;
    // A call that ran past its time while the host kept answering is the
    // module's finding (a window that outlived its limit), not a run that
    // could not be taken to its end.
    if (!lastFailureTimedOut_)
        ++failuresTaken;
    // The silent time is worked out again with the product start() used. If runUnder() were called
    // between the two, a hang would be reported with a limit the host was not held to.
    const QString text = describeFailure(failure, callTimeoutMs_, notRespondingMs(context_) * slowdown_);
    const QStringList backtrace = crashBacktraceLines(failure.crash, context_.libraryPath);
    if (!backtrace.isEmpty() && noteCrashes_)
        noteCrash(backtraceNote(inCall(failure.call), backtrace));
    // The text and the backtrace are made before this point, since failure may refer into the
    // session that reset() destroys.
    session_->quit();
    session_.reset();
    loaded_ = false;
    return text;
}

// Swaps in an empty record, so the cap of three backtraces and both counts begin again for the
// next check. The counts are of crashes, not of different backtraces.
QStringList takeCrashNotes()
{
    CrashNotes notes = std::exchange(crashNotes(), CrashNotes());
    const auto crashes = [](int count) {
        return count == 1 ? QStringLiteral("1 more crash") : QStringLiteral("%1 more crashes").arg(count);
    };
    if (notes.repeated > 0)
        notes.lines << crashes(notes.repeated) + QStringLiteral(" with a backtrace already shown");
    if (notes.unshown > 0)
        notes.lines << crashes(notes.unshown) + QStringLiteral(" with other backtraces, not shown");
    return notes.lines;
}

bool CheckHost::unload(std::uint32_t *threadsLeft)
{
    // With nothing loaded this is a success, and threadsLeft is not written.
    if (!loaded_)
        return true;
    // On failure loaded_ stays true until takeFailure() clears it; a load() before that would
    // return true without loading anything.
    if (!session_->unload(threadsLeft))
        return false;
    loaded_ = false;
    return true;
}

// The host must be loaded, as session() dereferences its pointer unchecked. Kind starts out as
// Failed, so the early returns only have to fill in the text.
ItemEnding runItem(CheckHost &host, const TMyStartRecord &start, const ShowModalArgs &item, bool picture)
{
    ItemEnding ending;
    if (!host.session().prepareStartT(start)) {
        ending.failure = host.takeFailure();
        return ending;
    }
    ShowModalArgs args = item;
    if (picture && host.wantsPictures()) {
        args.pictureAfterMs = 0;
        args.pictureAtEnd = true;
    }
    const std::optional<CallReply> reply = host.session().prepareAndShowModal(args);
    // Read before takeFailure() can drop the session, so that a window which crashed or hung after
    // it was shown still has its picture.
    ending.picture = host.session().lastPicture();
    if (reply)
        ending.endPicture = reply->endPicture;
    if (!reply) {
        // Has to come before lastFailureTimedOut(), which takeFailure() sets; the other way round
        // would test the failure before this one.
        ending.failure = host.takeFailure();
        if (host.lastFailureTimedOut())
            ending.kind = ItemEnding::Kind::TimedOut;
        return ending;
    }
    ending.reply = *reply;
    // Any other value is no ending, whatever the window did: a check that
    // went on with it would pass a module whose caller gets nothing usable.
    const std::int32_t value = reply->value;
    // A window that closed with 0, for instance, is reported as Failed, although reply is filled
    // in.
    if (value != ITEM_RESULT_DONE && value != ITEM_RESULT_DONT_KNOW && value != ITEM_RESULT_LEAVE_TEST) {
        ending.failure = QStringLiteral("PrepareAndShowModal returned %1, not 1, 2 or 5").arg(value);
        // The host stays in use: free what the window left.
        if (!host.session().call(IHP_CALL_DestroyMyDLGForm))
            ending.failure += QStringLiteral("; then ") + host.takeFailure();
        // If freeing the window failed as well, takeFailure() has ended the host, so a caller that
        // goes on must load() again.
        return ending;
    }
    // The form is not freed here, because keepReturned() calls the getters after the window ended.
    // The caller destroys it afterwards, as checkAnswers() does.
    ending.kind = ItemEnding::Kind::Ended;
    return ending;
}

void keepPicture(QList<CheckPicture> &pictures, const ItemEnding &ending, const QString &name,
                 PictureMoments moments)
{
    // A picture that was not taken, or that gives no PNG bytes, is left out, so the list holds no
    // empty entries.
    const auto keep = [&](const QImage &picture, const QString &moment) {
        const QByteArray png = picture.isNull() ? QByteArray() : pngBytes(picture);
        if (!png.isEmpty())
            pictures << CheckPicture{name, png, picture.width(), picture.height(), moment};
    };
    // Without an end picture, as after a crash, the one taken when the window was shown stands in
    // for it even if only the ending was asked for.
    if (moments == PictureMoments::Both || ending.endPicture.isNull())
        keep(ending.picture, QStringLiteral("as shown"));
    keep(ending.endPicture, QStringLiteral("as it ended"));
}

void keepReturned(CheckHost &host, QList<CheckReturned> &returned, const ItemEnding &ending, const QString &name)
{
    if (!host.wantsPictures())
        return;
    if (ending.kind != ItemEnding::Kind::Ended) {
        returned << CheckReturned{name, {}, QStringLiteral("no report: ") + ending.failure};
        return;
    }
    RunValues values;
    if (!readRunValues(host.session(), values)) {
        // Off for this one takeFailure(), so that a getter's crash does not add its backtrace to
        // the notes of a check that does not judge getters.
        host.noteCrashes(false);
        returned << CheckReturned{name, {}, QStringLiteral("the getters could not be read: ") + host.takeFailure()};
        host.noteCrashes(true);
        return;
    }
    CheckReturned lines{name, {}, {}};
    writeRunReport(ending.reply.value, values, [&](const QString &line) { lines.lines << line; });
    returned << lines;
}

TMyStartRecord lessonStart(const QDateTime &start, std::int32_t lessonSeconds, std::int32_t lessonType)
{
    const QDate date = start.date();
    const QTime time = start.time();
    // Filled by position with nothing but integers: two swapped values would still compile, so the
    // order has to follow the fields of TMyStartRecord.
    return TMyStartRecord{lessonSeconds, lessonType,  date.year(),   date.month(), date.day(),
                          time.hour(),   time.minute(), time.second(), time.msec()};
}

ShowModalArgs itemWithAnswer(std::int32_t secondsTO, std::uint32_t answer)
{
    ShowModalArgs item;
    item.ID = 1;
    item.MyTestType = 2;
    item.Text = QStringLiteral("itembench check");
    item.AnswersType = 3;
    item.WeightTest = 4;
    item.SecondsTO = secondsTO;
    item.answer = answer;
    return item;
}

const std::vector<int> &textGetterCalls()
{
    // readGetters() tells texts from numbers by this list. A text getter missing here would be
    // written as its number value.
    static const std::vector<int> calls = {IHP_CALL_GetMyQuestion, IHP_CALL_GetMyScriptForReturn,
                                           IHP_CALL_GetMyEntAnswer, IHP_CALL_GetMyCorrectAnswer};
    return calls;
}

const std::vector<int> &allGetterCalls()
{
    // The order is that of the lines from readGetters(), so results compared line by line depend
    // on it.
    static const std::vector<int> calls = {
        IHP_CALL_GetMyQuestion,  IHP_CALL_GetMyScriptForReturn, IHP_CALL_GetMyReturnIntValue1,
        IHP_CALL_GetMyReturnIntValue2, IHP_CALL_GetMyEntAnswer, IHP_CALL_GetMyCorrectAnswer,
        IHP_CALL_GetMyResult};
    return calls;
}

// Stops at the first getter that fails and drops the lines read so far; the caller then has to
// call takeFailure(). A number reads like "GetMyResult gave 1".
std::optional<QStringList> readGetters(CheckHost &host)
{
    const std::vector<int> &texts = textGetterCalls();
    QStringList values;
    for (int call : allGetterCalls()) {
        const std::optional<CallReply> reply = host.session().call(call);
        if (!reply)
            return std::nullopt;
        const bool isText = std::find(texts.begin(), texts.end(), call) != texts.end();
        // What such a text read is chance; that it is one is the value
        // (the texts check says what was read).
        const bool dangling = reply->text.state == IHP_TEXT_ON_STACK || reply->text.state == IHP_TEXT_CHANGED;
        values << callName(call) + QStringLiteral(" gave ")
                + (!isText   ? QString::number(reply->value)
                   : dangling ? QStringLiteral("a text that did not outlive the call")
                              : describeText(reply->text));
    }
    return values;
}

QString describeText(const HostText &text)
{
    constexpr int kShown = 40;
    const auto quoted = [](const QString &units) {
        // The length is in UTF-16 units: 40 are shown whole, while a text of 41 loses its last one
        // and gets the dots.
        QString shown = units.left(kShown);
        if (units.size() > kShown)
            shown += QStringLiteral("...");
        return QLatin1Char('"') + shown + QLatin1Char('"');
    };
    switch (text.state) {
    case IHP_TEXT_NULL:
        return QStringLiteral("a null pointer");
    case IHP_TEXT_UNTERMINATED:
        return QStringLiteral("no terminator within %1 units").arg(IHP_MAX_TEXT_UNITS);
    case IHP_TEXT_ON_STACK:
        return QStringLiteral("a pointer into the calling thread's stack, gone once the call returned (it read %1)")
            .arg(quoted(text.text));
    // Both texts come from the module and may hold percent signs, so they go in through one arg()
    // call, which does not search the first for the second's marker.
    case IHP_TEXT_CHANGED:
        return QStringLiteral("a text that did not outlive the call: %1 at once, %2 when read again, after the host reused its stack and heap or called the other getters")
            .arg(quoted(text.text), quoted(text.later));
    default:
        break;
    }
    return quoted(text.text);
}

QString textFinding(const HostText &text)
{
    // Tested before isOk() because a null pointer gets its likely cause added, which the other bad
    // states do not.
    if (text.state == IHP_TEXT_NULL)
        return describeText(text) + QLatin1Char(' ') + nullTextCause();
    if (!text.isOk())
        return describeText(text);
    // Only a text that was read properly gets here; what can still be wrong with it is half of a
    // surrogate pair.
    return loneSurrogateText(text.text);
}

