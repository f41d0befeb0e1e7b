#pragma once

// The parent's side of one item host process: start it, ask it to load a
// library and make calls, and learn what became of it. Every call waits in
// a local event loop, so a window of the caller keeps repainting while the
// host works, and a caller without windows (the command line) uses it the
// same way. Wire format: protocol/item_host_protocol.h.

#include "HostStartProblem.h"
#include "ModuleFormat.h"
#include "HostMessages.h"
#include "RunValues.h"
#include "item_module_api.h"
#include "item_host_protocol.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What became of one step (ShowModalArgs::steps).
struct StepReport {
    std::uint32_t outcome = IHP_STEP_NOT_RUN; // IHP_STEP_...
    QString detail;
    QImage picture; // a screenshot step's
};

// What a host sent back for one call.
struct CallReply {
    std::int32_t value = 0;
    HostText text;                            // text getters only
    std::optional<std::uint32_t> windowButtons; // IHP_BUTTON_... when a window was shown
    QString windowTitle;
    std::optional<std::uint32_t> answerOutcome; // IHP_ANSWERED_... when an answer was scripted
    QString answerDetail;
    QImage picture;                 // of the item window, when one was asked for and taken
    std::optional<std::uint32_t> noPicture; // IHP_NO_PICTURE_... when one was asked for and not taken
    QString noPictureDetail;
    QImage endPicture;              // of the window as it ended, when asked for and taken
    std::optional<std::uint32_t> noEndPicture; // IHP_NO_PICTURE_... when asked for and not taken
    QList<StepReport> steps;        // one for each step sent, in order
    QStringList recordedSteps;      // what the person did, with IHP_ANSWER_RECORD
    // Steps or a recording were asked for and the host speaks a protocol
    // without them: the call was not made (its version is hostVersion()).
    bool stepsUnsupported = false;
    qint64 windowShownAfterMs = -1; // from the call to WINDOW_SHOWN
    qint64 elapsedMs = 0;           // from the call to RETURNED
};

// Why a host stopped answering. Filled once the session has failed; every
// later request fails at once with the same failure.
struct HostFailure {
    enum class Kind {
        None,
        Signal,        // killed by a signal: signal holds it
        Exited,        // exited on its own inside a call: exitCode holds it
        Fault,         // FAULT frame: a structured exception or caught signal, code holds it
        NotResponding, // no heartbeat for notRespondingAfterMs and the caller chose to end it
        TimedOut,      // the call ran past HostOptions::callTimeoutMs
        ProtocolError, // a malformed or unexpected frame, or a host of another version
        StartFailed,   // the host could not be started: start says why
        StartTimedOut, // no HELLO within the start limit: limitMs holds it
        Cancelled,     // ended by this side: a termination signal (signal holds it) or the
                       // application quitting (signal 0); see Cancellation.h
    };
    Kind kind = Kind::None;
    int call = IHP_CALL_NONE; // the call the host was in (last ENTERING), IHP_CALL_...
    int signal = 0;
    int exitCode = 0;
    std::uint32_t code = 0;
    qint64 limitMs = 0;
    QString detail;
    // Signal and Fault: where it happened, when the host could tell.
    std::optional<HostCrash> crash;
    HostStartProblem start;
};

// What a traced session reports as it happens (HostOptions::trace).
enum class HostTraceKind {
    Started,  // the host's command line
    Sent,     // a frame to the host, as ihp::frameText words it
    Received, // a frame from the host
    Output,   // a line the host or the module wrote to standard error
    Ended,    // the host's process ended: how
};

struct HostOptions {
    int heartbeatIntervalMs = 250;
    // No heartbeat for this long while a call runs: the host is not responding.
    int notRespondingAfterMs = 5000;
    // Asked when the host stops responding: true ends it (its process group
    // is killed), false keeps waiting for another notRespondingAfterMs.
    // Unset: end it.
    std::function<bool(int call)> endWhenNotResponding;
    // A call that takes longer than this ends the host as TimedOut; 0: never.
    qint64 callTimeoutMs = 0;
    // A host started ahead of a run (launch) makes and throws away a window
    // after HELLO, so that the run's first window comes sooner.
    bool prepareFirstWindow = false;
    // How long a host may take from its start to its HELLO; 0: no limit.
    // A Windows host is given kWineStartAllowanceMs more, for a Wine that
    // boots its services first.
    qint64 startTimeoutMs = kDefaultStartTimeoutMs;
    static constexpr qint64 kDefaultStartTimeoutMs = 30000;
    static constexpr qint64 kWineStartAllowanceMs = 120000;
    // The Linux host's executable; empty: this program, which is itembench.
    // Programs that link the runner but are not itembench (tests) set it.
    QString linuxHostProgram;
    // A program and its arguments that run the Linux host (a memory
    // checker); the host's own command line follows them. Empty: none.
    QStringList linuxHostWrapper;
    // How long a host asked to quit may take to exit before it is ended.
    int quitTimeoutMs = 5000;
    // Told of every frame both ways and every line of the host's standard
    // error, as they happen; those lines then reach it instead of this
    // process's standard error. Unset: nothing is traced.
    std::function<void(HostTraceKind kind, const QString &text)> trace;
};

class ItemHostSession {
public:
    ~ItemHostSession(); // ends the host if it still runs
    ItemHostSession(const ItemHostSession &) = delete;
    ItemHostSession &operator=(const ItemHostSession &) = delete;

    // Starts a host of the given kind and waits for its HELLO. Null with
    // failure filled when it cannot be started.
    static std::unique_ptr<ItemHostSession> start(HostKind kind, const HostOptions &options,
                                                  HostFailure *failure);
    // Starts a host without waiting for it: its HELLO is awaited by the
    // first request. A host started ahead of a run this way gets its
    // toolkit up while nobody waits for it. Never null; a host that cannot
    // start fails its first request.
    static std::unique_ptr<ItemHostSession> launch(HostKind kind, const HostOptions &options);

    // Each request returns nullopt once the host has failed; failure() says how.
    std::optional<LoadReply> load(const QString &libraryPath);
    std::optional<std::int32_t> prepareStartT(const TMyStartRecord &sr);
    std::optional<CallReply> prepareAndShowModal(const ShowModalArgs &args);
    std::optional<CallReply> call(int ihpCall); // DestroyMyDLGForm and the seven getters
    std::optional<HostState> query();
    // threadsLeft, when given: threads the library started that still ran
    // a short while after its release (0 from a host that does not count).
    bool unload(std::uint32_t *threadsLeft = nullptr);
    void quit(); // asks the host to exit and reaps it

    const HostFailure &failure() const;
    bool hasFailed() const { return failure().kind != HostFailure::Kind::None; }
    qint64 pid() const;
    HostKind kind() const;
    // The picture of the last PrepareAndShowModal's window, also when the
    // call then failed (a window that never ended, a crash after it).
    QImage lastPicture() const;
    // The protocol version of the host's HELLO; 0 before it came.
    std::uint32_t hostVersion() const;
    // Replaces the options for the requests to come (the heartbeat interval
    // stays what the host was started with).
    void setOptions(const HostOptions &options);

private:
    ItemHostSession();
    struct Private;
    std::unique_ptr<Private> d;
};

// The process ids of the item hosts of this process that have not ended.
QList<qint64> runningItemHostPids();
