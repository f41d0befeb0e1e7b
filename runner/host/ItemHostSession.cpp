#include "ItemHostSession.h"

#include "Cancellation.h"
#include "ErrorPassThrough.h"
#include "HostCommand.h"
#include "HostFrameText.h"
#include "HostProcessGroup.h"
#include "HostProtocol.h"
#include "ItemClock.h"
#include "StackSymbolizer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// A traced host's output line longer than this is passed on in pieces.
constexpr qsizetype kLongestOutputLine = 64 * 1024;

// How long a killed host may take to be reaped.
constexpr int kReapAfterKillMs = 1000;

// How often the names of a crash's frames are looked for while they are found.
constexpr int kSymbolizerPollMs = 10;

// Hosts that are running, so that a search for leftover processes leaves
// them be (a spare host started ahead is one). GUI thread only.
QSet<qint64> &runningHosts()
{
    static QSet<qint64> pids;
    return pids;
}

// Names for a crashed host's frames, found on a thread of their own: the
// files are read, perhaps fetched, which may take long, and meanwhile this
// thread's events go on (a window repaints, a signal is heard). A program
// asked to stop does not wait for the names: the bare addresses are given.
QList<StackFrame> symbolizedMeanwhile(const std::vector<std::uint64_t> &addresses, const QByteArray &moduleMap)
{
    struct Work {
        std::mutex mutex;
        bool done = false;
        QList<StackFrame> frames;
    };
    const auto work = std::make_shared<Work>();
    std::thread([work, addresses, moduleMap] {
        QList<StackFrame> frames = symbolizeStack(addresses, moduleMap);
        const std::lock_guard lock(work->mutex);
        work->frames = std::move(frames);
        work->done = true;
    }).detach();
    for (;;) {
        {
            const std::lock_guard lock(work->mutex);
            if (work->done)
                return work->frames;
        }
        QEventLoop loop;
        QTimer::singleShot(kSymbolizerPollMs, &loop, &QEventLoop::quit);
        const QMetaObject::Connection onCancel =
            QObject::connect(&Cancellation::instance(), &Cancellation::requested, &loop, &QEventLoop::quit);
        const int loopStatus = loop.exec();
        QObject::disconnect(onCancel);
        if (loopStatus < 0 || Cancellation::isRequested())
            break;
    }
    QList<StackFrame> bare;
    for (const std::uint64_t address : addresses) {
        StackFrame frame;
        frame.address = address;
        bare << frame;
    }
    return bare;
}

} // namespace

struct ItemHostSession::Private {
    HostKind kind = HostKind::Linux;
    HostOptions options;
    qint64 pid = 0;
    ihp::FrameSplitter splitter;
    QList<ihp::HostMessage> inbox;
    HostFailure failure;
    int currentCall = IHP_CALL_NONE;
    bool helloSeen = false;
    std::uint32_t hostVersion = 0;
    // The picture of the current call, as its rows arrive.
    QImage picture;
    std::uint32_t pictureRows = 0;
    QImage lastPicture;
    // Whether the timed picture asked for is still to come: until then a
    // picture or NO_PICTURE is that one, afterwards the window's as it ended.
    bool timedPictureDue = false;
    bool quitting = false;
    bool awaitingReply = false;
    bool exited = false;
    std::optional<ihp::HostMessage> fault;
    std::optional<HostCrash> crash; // a CRASH frame, completed by FAULT or the signal
    int crashCall = IHP_CALL_NONE;  // the call the host was in at the crash
    QString hostError; // the text of an ERROR frame
    std::uint32_t threadsLeft = 0; // THREADS_LEFT of the last UNLOAD
    // When the last frame came, on the item clock's steady count (a test
    // may install a clock of its own): how long the host has been silent.
    std::int64_t lastFrameAtMs = 0;
    QEventLoop *waiting = nullptr;
    // Set while a call runs, to collect its window and answer frames.
    CallReply *collecting = nullptr;
    bool stepPictureDue = false; // the picture coming is the last step's
    QElapsedTimer callClock;

    QByteArray errorOutput; // a traced host's standard error, not yet a whole line

    // Before the process, so that it goes after it: a host's group is
    // handed on once the host is gone.
    HostProcessGroup group;
    // Last, so that it goes first: a host that outlived its kill is waited
    // for by ~QProcess, whose signals reach slots that use the members above.
    QProcess process;

    void traceLine(HostTraceKind traceKind, const QString &text)
    {
        if (options.trace)
            options.trace(traceKind, text);
    }

    // Passes on each whole line; at the end, what is left too.
    void readErrorOutput(bool atEnd)
    {
        errorOutput.append(process.readAllStandardError());
        qsizetype from = 0;
        for (qsizetype newline; (newline = errorOutput.indexOf('\n', from)) >= 0; from = newline + 1) {
            QByteArray line = errorOutput.mid(from, newline - from);
            if (line.endsWith('\r'))
                line.chop(1);
            traceLine(HostTraceKind::Output, QString::fromLocal8Bit(line));
        }
        errorOutput.remove(0, from);
        // A module that writes without line breaks is passed on in pieces,
        // so that what is kept of it stays small.
        while (errorOutput.size() >= kLongestOutputLine) {
            traceLine(HostTraceKind::Output, QString::fromLocal8Bit(errorOutput.left(kLongestOutputLine)));
            errorOutput.remove(0, kLongestOutputLine);
        }
        if (atEnd && !errorOutput.isEmpty()) {
            traceLine(HostTraceKind::Output, QString::fromLocal8Bit(errorOutput));
            errorOutput.clear();
        }
    }

    void wake()
    {
        if (waiting)
            waiting->quit();
    }

    void fail(HostFailure::Kind kind, const QString &detail = QString())
    {
        if (failure.kind != HostFailure::Kind::None)
            return;
        failure.kind = kind;
        failure.call = currentCall;
        failure.detail = detail;
        wake();
    }

    void failToStart(const HostStartProblem &problem)
    {
        if (failure.kind == HostFailure::Kind::None)
            failure.start = problem;
        fail(HostFailure::Kind::StartFailed);
    }

    // Ends the host and everything it started: its whole process group.
    void killGroup()
    {
        if (pid > 0 && !exited) {
            group.killAll();
            process.waitForFinished(kReapAfterKillMs);
        }
    }

    void endHost(HostFailure::Kind kind, const QString &detail = QString())
    {
        fail(kind, detail);
        killGroup();
    }

    void readFrames()
    {
        splitter.append(process.readAllStandardOutput());
        for (;;) {
            QByteArray body;
            QString error;
            const ihp::FrameSplitter::Result result = splitter.next(body, &error);
            if (result == ihp::FrameSplitter::Result::NeedMore)
                return;
            if (result == ihp::FrameSplitter::Result::Malformed) {
                endHost(HostFailure::Kind::ProtocolError, error);
                return;
            }
            const std::optional<ihp::HostMessage> message = ihp::readHostMessage(body, &error);
            if (!message) {
                endHost(HostFailure::Kind::ProtocolError, error);
                return;
            }
            lastFrameAtMs = nowMs();
            traceLine(HostTraceKind::Received, ihp::frameText(*message));
            if (!take(*message))
                return;
        }
    }

    // Handles one frame; false once the session has failed.
    bool take(const ihp::HostMessage &message)
    {
        if (failure.kind != HostFailure::Kind::None)
            return false;
        switch (message.type) {
        case IHP_MSG_HEARTBEAT:
            return true;
        case IHP_MSG_HELLO:
            if (helloSeen) {
                endHost(HostFailure::Kind::ProtocolError, QStringLiteral("a second HELLO"));
                return false;
            }
            helloSeen = true;
            hostVersion = message.version;
            if (message.version < IHP_MIN_VERSION || message.version > IHP_VERSION) {
                endHost(HostFailure::Kind::ProtocolError,
                        QStringLiteral("host speaks protocol version %1, not %2 to %3")
                            .arg(message.version)
                            .arg(IHP_MIN_VERSION)
                            .arg(IHP_VERSION));
                return false;
            }
            wake();
            return true;
        case IHP_MSG_ENTERING:
            currentCall = message.call;
            return true;
        case IHP_MSG_WINDOW_SHOWN:
            if (collecting) {
                collecting->windowButtons = message.buttons;
                collecting->windowTitle = message.text;
                collecting->windowShownAfterMs = callClock.elapsed();
            }
            return true;
        case IHP_MSG_PICTURE:
            return takePictureRows(message.picture);
        case IHP_MSG_NO_PICTURE:
            if (collecting && std::exchange(timedPictureDue, false)) {
                collecting->noPicture = message.noPicture;
                collecting->noPictureDetail = message.text;
            } else if (collecting) {
                collecting->noEndPicture = message.noPicture;
            }
            return true;
        case IHP_MSG_ANSWER:
            if (collecting) {
                collecting->answerOutcome = message.outcome;
                collecting->answerDetail = message.text;
            }
            return true;
        case IHP_MSG_FAULT:
            // The host exits after it; the exit completes the failure.
            fault = message;
            currentCall = message.call;
            return true;
        case IHP_MSG_CRASH:
            crash = message.crash;
            crashCall = message.call;
            currentCall = message.call;
            return true;
        case IHP_MSG_ERROR:
            hostError = message.text;
            return true;
        case IHP_MSG_THREADS_LEFT:
            threadsLeft = message.threadsLeft;
            return true;
        case IHP_MSG_STEP_RESULT:
            if (!collecting || message.stepIndex != std::uint32_t(collecting->steps.size())) {
                endHost(HostFailure::Kind::ProtocolError, QStringLiteral("a step result out of order"));
                return false;
            }
            collecting->steps.append(StepReport{message.outcome, message.text, {}});
            stepPictureDue = message.stepPictureFollows;
            return true;
        case IHP_MSG_RECORDED_STEP:
            if (!collecting) {
                endHost(HostFailure::Kind::ProtocolError, QStringLiteral("a recorded step outside a window"));
                return false;
            }
            collecting->recordedSteps.append(message.text);
            return true;
        default:
            if (!awaitingReply) {
                endHost(HostFailure::Kind::ProtocolError,
                        QStringLiteral("message %1 that nothing asked for").arg(message.type));
                return false;
            }
            inbox.append(message);
            wake();
            return true;
        }
    }

    // Rows of the picture come in order, all of one size; anything else
    // is a broken host.
    bool takePictureRows(const ihp::PictureRows &rows)
    {
        if (!collecting) {
            endHost(HostFailure::Kind::ProtocolError, QStringLiteral("a picture that nothing asked for"));
            return false;
        }
        if (rows.firstRow == 0) {
            picture = QImage(int(rows.width), int(rows.height), QImage::Format_ARGB32);
            pictureRows = 0;
        }
        if (picture.isNull() || rows.firstRow != pictureRows || std::uint32_t(picture.width()) != rows.width
            || std::uint32_t(picture.height()) != rows.height) {
            endHost(HostFailure::Kind::ProtocolError, QStringLiteral("picture rows out of order"));
            return false;
        }
        const char *from = rows.pixels.constData();
        const qsizetype rowBytes = qsizetype(rows.width) * 4;
        for (std::uint32_t i = 0; i < rows.rowCount; ++i) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(int(rows.firstRow + i)));
            for (std::uint32_t x = 0; x < rows.width; ++x) {
                const char *pixel = from + qsizetype(i) * rowBytes + qsizetype(x) * 4;
                line[x] = qRgba(quint8(pixel[2]), quint8(pixel[1]), quint8(pixel[0]), quint8(pixel[3]));
            }
        }
        pictureRows += rows.rowCount;
        if (pictureRows == rows.height) {
            if (std::exchange(stepPictureDue, false)) {
                collecting->steps.last().picture = picture;
            } else if (std::exchange(timedPictureDue, false)) {
                collecting->picture = picture;
                lastPicture = picture;
            } else {
                collecting->endPicture = picture;
            }
            picture = QImage();
            pictureRows = 0;
        }
        return true;
    }

    // The host's standard error reaches ours through this process, so that
    // nothing the host starts and leaves behind (Wine's server and desktop)
    // holds the caller's descriptor: whoever reads our output through a
    // pipe sees its end when we exit. A traced session takes it line by line.
    void passOnErrors()
    {
        if (options.trace) {
            readErrorOutput(false);
            return;
        }
        passOnErrorOutput(process.readAllStandardError());
    }

    void finished(int exitCode, QProcess::ExitStatus status)
    {
        // Frames still in the pipe came before the end.
        readFrames();
        passOnErrors();
        if (options.trace) {
            readErrorOutput(true);
            traceLine(HostTraceKind::Ended, status == QProcess::CrashExit
                                                ? QStringLiteral("signal=%1").arg(exitCode)
                                                : QStringLiteral("exit=%1").arg(exitCode));
        }
        exited = true;
        runningHosts().remove(pid);
        if (failure.kind != HostFailure::Kind::None) {
            wake(); // ended by this side, or failed before it ended
            return;
        }
        if (fault) {
            fail(HostFailure::Kind::Fault, fault->text);
            failure.call = fault->call;
            failure.code = fault->code;
        } else if (!hostError.isEmpty()) {
            fail(HostFailure::Kind::ProtocolError, hostError);
        } else if (status == QProcess::CrashExit) {
            // A signal may well cut a frame short: the signal is what
            // happened, the frame only a detail of it.
            fail(HostFailure::Kind::Signal,
                 splitter.hasPartialFrame() ? QStringLiteral("the host's last frame ends early") : QString());
            failure.signal = exitCode;
        } else if (splitter.hasPartialFrame()) {
            fail(HostFailure::Kind::ProtocolError, QStringLiteral("the host's last frame ends early"));
        } else if (exitCode == IHP_EXIT_PROTOCOL_ERROR) {
            fail(HostFailure::Kind::ProtocolError, QStringLiteral("the host found a frame malformed"));
        } else if (!quitting) {
            fail(HostFailure::Kind::Exited);
            failure.exitCode = exitCode;
        }
        if (crash && (failure.kind == HostFailure::Kind::Fault || failure.kind == HostFailure::Kind::Signal)) {
            // The module's files are still where the host loaded them from.
            crash->frames = symbolizedMeanwhile(crash->addresses, crash->moduleMap);
            failure.crash = std::move(crash);
            // The host knows the call it crashed in; this side may have
            // seen that call's reply, written just before the crash, end it.
            if (failure.kind == HostFailure::Kind::Signal)
                failure.call = crashCall;
        }
        wake();
    }

    void send(const QByteArray &frame)
    {
        if (failure.kind == HostFailure::Kind::None)
            process.write(frame);
    }

    // Waits in a local event loop until pred() holds or the session fails.
    // With watch set, the heartbeat watchdog and the call time limit run.
    static std::int64_t nowMs() { return ItemClock::instance().steadyMs(); }

    template <typename Pred>
    bool waitUntil(Pred pred, bool watch, qint64 startLimitMs = 0)
    {
        const std::int64_t startedAtMs = nowMs();
        const auto elapsedMs = [startedAtMs] { return nowMs() - startedAtMs; };
        lastFrameAtMs = startedAtMs;
        const int tick = std::clamp(options.notRespondingAfterMs / 5, 5, 100);
        bool asking = false;
        for (;;) {
            if (failure.kind != HostFailure::Kind::None)
                return false;
            if (pred())
                return true;
            if (Cancellation::isRequested()) {
                cancel(Cancellation::signalNumber());
                return false;
            }
            if (startLimitMs > 0 && elapsedMs() >= startLimitMs) {
                endHost(HostFailure::Kind::StartTimedOut);
                failure.limitMs = startLimitMs;
                return false;
            }
            if (watch && options.callTimeoutMs > 0 && elapsedMs() >= options.callTimeoutMs) {
                endHost(HostFailure::Kind::TimedOut);
                return false;
            }
            // A host that closed its output and lives on is silent like a
            // hung one (QProcess tells of the output's end only with the
            // process's end).
            if (watch && !asking && nowMs() - lastFrameAtMs >= options.notRespondingAfterMs) {
                // The question may run an event loop of its own (a message
                // box); meanwhile the host may answer after all.
                asking = true;
                const bool end = !options.endWhenNotResponding || options.endWhenNotResponding(currentCall);
                asking = false;
                if (failure.kind != HostFailure::Kind::None)
                    return false;
                if (pred())
                    return true; // it answered while the question was asked
                if (end) {
                    endHost(HostFailure::Kind::NotResponding);
                    return false;
                }
                lastFrameAtMs = nowMs();
                continue;
            }
            // What a slow reader of our standard error left is offered again.
            flushErrorOutput();
            QEventLoop loop;
            waiting = &loop;
            QTimer::singleShot(tick, &loop, &QEventLoop::quit);
            const QMetaObject::Connection onCancel =
                QObject::connect(&Cancellation::instance(), &Cancellation::requested, &loop, &QEventLoop::quit);
            const int loopStatus = loop.exec();
            QObject::disconnect(onCancel);
            waiting = nullptr;
            // Once the application was told to exit, every loop returns at
            // once without looking at events: waiting on would only spin.
            if (loopStatus < 0) {
                cancel(Cancellation::signalNumber());
                return false;
            }
        }
    }

    void cancel(int signalNumber)
    {
        endHost(HostFailure::Kind::Cancelled);
        failure.signal = signalNumber;
    }

    bool awaitHello()
    {
        qint64 limitMs = options.startTimeoutMs;
        if (limitMs > 0)
            limitMs += hostStartAllowanceMs(kind);
        return waitUntil([this] { return helloSeen; }, false, limitMs);
    }

    // Sends a request and waits for the reply of type replyType.
    std::optional<ihp::HostMessage> request(const ihp::ParentMessage &message, std::uint16_t replyType)
    {
        if (!awaitHello())
            return std::nullopt;
        inbox.clear();
        callClock.start();
        traceLine(HostTraceKind::Sent, ihp::frameText(message));
        send(ihp::encode(message));
        awaitingReply = true;
        const bool replied = waitUntil([this] { return !inbox.isEmpty(); }, true);
        awaitingReply = false;
        if (!replied)
            return std::nullopt;
        const ihp::HostMessage reply = inbox.takeFirst();
        if (reply.type != replyType
            || (replyType == IHP_MSG_RETURNED && reply.call != message.call)) {
            endHost(HostFailure::Kind::ProtocolError,
                    QStringLiteral("reply %1 (call %2) out of order").arg(reply.type).arg(reply.call));
            return std::nullopt;
        }
        currentCall = IHP_CALL_NONE;
        return reply;
    }
};

ItemHostSession::ItemHostSession()
    : d(std::make_unique<Private>())
{
}

ItemHostSession::~ItemHostSession()
{
    d->killGroup();
    // Nothing the host still says matters to a session that is going.
    QObject::disconnect(&d->process, nullptr, nullptr, nullptr);
    runningHosts().remove(d->pid);
}

std::unique_ptr<ItemHostSession> ItemHostSession::launch(HostKind kind, const HostOptions &options)
{
    std::unique_ptr<ItemHostSession> session(new ItemHostSession);
    Private *d = session->d.get();
    d->kind = kind;
    d->options = options;

    // Nothing new is started once the program was asked to stop.
    if (Cancellation::isRequested()) {
        d->exited = true;
        d->cancel(Cancellation::signalNumber());
        return session;
    }

    HostStartProblem whyNot;
    const std::optional<HostCommand> command = hostCommand(kind, options, &whyNot);
    if (!command) {
        d->failToStart(whyNot);
        return session;
    }

    QProcess &process = d->process;
    // The module's own output to standard error reaches ours, passed on.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [d] { d->passOnErrors(); });
    d->group.prepare(process);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [d] { d->readFrames(); });
    QObject::connect(&process, &QProcess::finished, &process,
                     [d](int exitCode, QProcess::ExitStatus status) { d->finished(exitCode, status); });
    QObject::connect(&process, &QProcess::errorOccurred, &process, [d](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            d->exited = true;
            HostStartProblem problem(HostStartProblem::Kind::ProcessNotStarted, d->process.program());
            problem.reason = d->process.errorString();
            d->failToStart(problem);
        }
    });
    if (!command->environment.isEmpty())
        process.setProcessEnvironment(command->environment);
    d->traceLine(HostTraceKind::Started, (QStringList{command->program} + command->arguments).join(QLatin1Char(' ')));
    process.start(command->program, command->arguments);
    d->pid = process.processId();
    if (d->pid > 0) {
        d->group.started(process);
        runningHosts().insert(d->pid);
    }
    return session;
}

std::unique_ptr<ItemHostSession> ItemHostSession::start(HostKind kind, const HostOptions &options,
                                                        HostFailure *failure)
{
    std::unique_ptr<ItemHostSession> session = launch(kind, options);
    if (!session->d->awaitHello()) {
        if (failure)
            *failure = session->failure();
        return nullptr;
    }
    return session;
}

std::optional<LoadReply> ItemHostSession::load(const QString &libraryPath)
{
    ihp::ParentMessage message;
    message.type = IHP_MSG_LOAD;
    message.libraryPath = libraryPathForHost(d->kind, libraryPath);
    const std::optional<ihp::HostMessage> reply = d->request(message, IHP_MSG_LOADED);
    if (!reply)
        return std::nullopt;
    return reply->load;
}

std::optional<std::int32_t> ItemHostSession::prepareStartT(const TMyStartRecord &sr)
{
    ihp::ParentMessage message;
    message.type = IHP_MSG_CALL;
    message.call = IHP_CALL_PrepareStartT;
    message.start = sr;
    const std::optional<ihp::HostMessage> reply = d->request(message, IHP_MSG_RETURNED);
    if (!reply)
        return std::nullopt;
    return reply->value;
}

std::optional<CallReply> ItemHostSession::prepareAndShowModal(const ShowModalArgs &args)
{
    ihp::ParentMessage message;
    message.type = IHP_MSG_CALL;
    message.call = IHP_CALL_PrepareAndShowModal;
    message.show = args;
    CallReply result;
    d->timedPictureDue = false;
    const auto take = [this](std::uint32_t afterMs) {
        ihp::ParentMessage take;
        take.type = IHP_MSG_TAKE_PICTURE;
        take.pictureAfterMs = afterMs;
        d->traceLine(HostTraceKind::Sent, ihp::frameText(take));
        d->send(ihp::encode(take));
    };
    const bool recording = args.answer == IHP_ANSWER_RECORD;
    if (args.pictureAfterMs || args.pictureAtEnd || !args.steps.isEmpty() || recording) {
        if (!d->awaitHello())
            return std::nullopt;
    }
    if (recording && d->hostVersion < IHP_RECORD_VERSION) {
        result.stepsUnsupported = true;
        return result;
    }
    if (!args.steps.isEmpty()) {
        if (d->hostVersion < IHP_STEPS_VERSION || (args.stepPauseMs && d->hostVersion < IHP_RECORD_VERSION)) {
            result.stepsUnsupported = true;
            return result;
        }
        if (args.stepPauseMs) {
            ihp::ParentMessage show;
            show.type = IHP_MSG_SHOW_STEPS;
            show.stepPauseMs = args.stepPauseMs;
            d->traceLine(HostTraceKind::Sent, ihp::frameText(show));
            d->send(ihp::encode(show));
        }
        ihp::ParentMessage steps;
        steps.type = IHP_MSG_STEPS;
        steps.steps = args.steps;
        d->traceLine(HostTraceKind::Sent, ihp::frameText(steps));
        d->send(ihp::encode(steps));
    }
    d->stepPictureDue = false;
    if (args.pictureAfterMs) {
        if (d->hostVersion >= IHP_PICTURE_VERSION) {
            take(*args.pictureAfterMs);
            d->timedPictureDue = true;
        } else {
            result.noPicture = IHP_NO_PICTURE_OLD_HOST;
            result.noPictureDetail = QString::number(d->hostVersion);
        }
    }
    if (args.pictureAtEnd) {
        if (d->hostVersion >= IHP_END_PICTURE_VERSION)
            take(IHP_PICTURE_AT_END);
        else
            result.noEndPicture = IHP_NO_PICTURE_OLD_HOST;
    }
    d->collecting = &result;
    d->picture = QImage();
    d->lastPicture = QImage();
    d->pictureRows = 0;
    const std::optional<ihp::HostMessage> reply = d->request(message, IHP_MSG_RETURNED);
    d->collecting = nullptr;
    if (!reply)
        return std::nullopt;
    result.value = reply->value;
    result.text = reply->valueText;
    result.elapsedMs = d->callClock.elapsed();
    return result;
}

std::optional<CallReply> ItemHostSession::call(int ihpCall)
{
    if (!ihp::isEntryPointCall(std::uint32_t(ihpCall)) || ihpCall == IHP_CALL_PrepareStartT
        || ihpCall == IHP_CALL_PrepareAndShowModal) {
        d->endHost(HostFailure::Kind::ProtocolError, QStringLiteral("call %1 needs its arguments").arg(ihpCall));
        return std::nullopt;
    }
    ihp::ParentMessage message;
    message.type = IHP_MSG_CALL;
    message.call = std::uint16_t(ihpCall);
    const std::optional<ihp::HostMessage> reply = d->request(message, IHP_MSG_RETURNED);
    if (!reply)
        return std::nullopt;
    CallReply result;
    result.value = reply->value;
    result.text = reply->valueText;
    result.elapsedMs = d->callClock.elapsed();
    return result;
}

std::optional<HostState> ItemHostSession::query()
{
    ihp::ParentMessage message;
    message.type = IHP_MSG_QUERY;
    const std::optional<ihp::HostMessage> reply = d->request(message, IHP_MSG_STATE);
    if (!reply)
        return std::nullopt;
    return reply->state;
}

bool ItemHostSession::unload(std::uint32_t *threadsLeft)
{
    ihp::ParentMessage message;
    message.type = IHP_MSG_UNLOAD;
    d->threadsLeft = 0;
    const std::optional<ihp::HostMessage> reply = d->request(message, IHP_MSG_UNLOADED);
    if (reply && threadsLeft)
        *threadsLeft = d->threadsLeft;
    return reply.has_value();
}

void ItemHostSession::quit()
{
    if (d->exited)
        return;
    if (d->failure.kind == HostFailure::Kind::None && d->helloSeen) {
        d->quitting = true;
        ihp::ParentMessage message;
        message.type = IHP_MSG_QUIT;
        d->traceLine(HostTraceKind::Sent, ihp::frameText(message));
        d->send(ihp::encode(message));
        QElapsedTimer clock;
        clock.start();
        const int quitMs = d->options.quitTimeoutMs;
        d->waitUntil([this, &clock, quitMs] { return d->exited || clock.elapsed() >= quitMs; }, false);
    }
    d->killGroup();
}

const HostFailure &ItemHostSession::failure() const
{
    return d->failure;
}

qint64 ItemHostSession::pid() const
{
    return d->pid;
}

HostKind ItemHostSession::kind() const
{
    return d->kind;
}

QImage ItemHostSession::lastPicture() const
{
    return d->lastPicture;
}

std::uint32_t ItemHostSession::hostVersion() const
{
    return d->hostVersion;
}

void ItemHostSession::setOptions(const HostOptions &options)
{
    const int heartbeat = d->options.heartbeatIntervalMs;
    d->options = options;
    d->options.heartbeatIntervalMs = heartbeat;
}

QList<qint64> runningItemHostPids()
{
    return runningHosts().values();
}
