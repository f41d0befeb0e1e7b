#pragma once

// What the checks share: a host process with the library loaded that is
// started again after a call ended it, one item run through it, the
// getters read as comparable values, and a failure put in words that name
// the call.

#include "HostFrameText.h"
#include "Check.h"
#include "RunVerdict.h" // callName

#include <QDateTime>

#include <memory>
#include <optional>

class CheckHost {
public:
    // callTimeoutMs: a call running longer ends the host as timed out.
    CheckHost(const CheckContext &context, qint64 callTimeoutMs);
    ~CheckHost();
    CheckHost(const CheckHost &) = delete;
    CheckHost &operator=(const CheckHost &) = delete;

    // Hosts started from now on run under wrapper (program and arguments),
    // which makes them about slowdown times slower: every limit but the
    // call time the caller gave is stretched as much.
    void runUnder(const QStringList &wrapper, int slowdown);

    // Starts a host unless one runs. False with result filled when not.
    bool start(CheckResult *result);
    // Starts a host unless one runs and loads the library into it. False
    // with result filled: a failure naming the call, or a start error when
    // the library cannot be loaded at all.
    bool load(CheckResult *result);
    bool isLoaded() const { return loaded_; }
    const LoadReply &loadReply() const { return loadReply_; }

    ItemHostSession &session() { return *session_; }

    // After a request returned nothing: what happened, in words that name
    // the call ("crashed in GetMyQuestion (signal 11, SIGSEGV)"). The host
    // is gone afterwards; start() or load() begins a new one.
    QString takeFailure();
    // Whether the request that failed last ran past the call time limit
    // while the host still answered its heartbeat.
    bool lastFailureTimedOut() const { return lastFailureTimedOut_; }

    // Unloads the library: false when the release failed (takeFailure()).
    // threadsLeft: as ItemHostSession::unload gives it.
    bool unload(std::uint32_t *threadsLeft = nullptr);

    // Whether a crash's backtrace goes into the notes (takeCrashNotes()):
    // not for calls that only repeat an input already reported.
    void noteCrashes(bool note) { noteCrashes_ = note; }

    qint64 callTimeoutMs() const { return callTimeoutMs_; }
    // Whether the checks keep pictures of the item window.
    bool wantsPictures() const { return context_.pictures; }

private:
    CheckContext context_;
    qint64 callTimeoutMs_;
    std::unique_ptr<ItemHostSession> session_;
    LoadReply loadReply_;
    bool loaded_ = false;
    bool lastFailureTimedOut_ = false;
    bool noteCrashes_ = true;
    QStringList wrapper_;
    int slowdown_ = 1;
};

// The backtraces of the crashes this process's checks met since the last
// call, one note a line, to go with the check's result.
QStringList takeCrashNotes();

// Ends the host a check left for the next one, if any (CheckContext::sharesHost).
void endKeptHost();

// How one item run ended.
struct ItemEnding {
    enum class Kind {
        Ended,    // the window ended: reply holds the value
        TimedOut, // the window was still up when the call time ran out
        Failed,   // crash, hang, exit: failure names the call
    };
    Kind kind = Kind::Failed;
    CallReply reply;
    QString failure;
    QImage picture;    // of the item window as shown, when pictures are wanted; also after a failure
    QImage endPicture; // of the item window as it ended, when pictures are wanted
};

// PrepareStartT(start) then PrepareAndShowModal(item) in a loaded host.
// With picture and the host's wantsPictures(), the window's picture is
// taken as soon as it is shown, before its answer, and again as it ends;
// only the endings shown in the report ask for them, so that no other
// check pays for it.
ItemEnding runItem(CheckHost &host, const TMyStartRecord &start, const ShowModalArgs &item, bool picture = false);

// Adds the pictures of ending's item window that were taken to pictures:
// the window as it ended, and with both, as it was shown too (the window
// as it ended stands alone where only the answer changed it).
enum class PictureMoments { Both, Ended };
void keepPicture(QList<CheckPicture> &pictures, const ItemEnding &ending, const QString &name,
                 PictureMoments moments = PictureMoments::Both);

// When the host keeps pictures for the report: calls the seven getters
// after ending's window ended, and adds what the module returned (the
// sixteen report lines) to returned, or why it could not be read. A
// getter that fails ends the host (isLoaded() turns false) and is only
// told here: the texts check is the one that judges the getters.
void keepReturned(CheckHost &host, QList<CheckReturned> &returned, const ItemEnding &ending, const QString &name);

// A lesson start record for the local date-time start.
TMyStartRecord lessonStart(const QDateTime &start, std::int32_t lessonSeconds, std::int32_t lessonType);
// The bench window's design values with the given item limit and answer.
ShowModalArgs itemWithAnswer(std::int32_t secondsTO, std::uint32_t answer);

// The text getters, and all seven getters in report order.
const std::vector<int> &textGetterCalls();
const std::vector<int> &allGetterCalls();

// The values of all seven getters as "GetMyQuestion: \"...\"" lines, or
// nullopt when a getter failed (host.takeFailure() says how).
std::optional<QStringList> readGetters(CheckHost &host);

// "\"text\"", "a null pointer", "no terminator within 65536 units"
QString describeText(const HostText &text);
// The first finding of a text a getter returned, or empty when it is fine.
QString textFinding(const HostText &text);
// "ok", "dont-know", ... as --answer of `itembench run` names them.
using ihp::answerName;
