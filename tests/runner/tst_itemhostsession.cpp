// Runs in an item host process: what comes back from a module that behaves,
// what the parent learns from one that crashes, exits, spins or exports
// data under entry point names, scripted answers to a real item window, and
// hosts that break the protocol.
#include "UnderSanitizer.h"
#include "HostProtocol.h"
#include "IsolatedRun.h"
#include "ItemLibrary.h"
#include "ErrorPassThrough.h"
#include "LeftoverProcesses.h"
#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString kHostProgram = QStringLiteral(ITEMBENCH_PATH);
const QString kItemModulePlugin = QStringLiteral(ITEM_MODULE_PLUGIN_PATH);
const QString kEchoFixture = QStringLiteral(FIXTURE_PLUGIN_PATH);
const QString kMisbehaving = QStringLiteral(FIXTURE_MISBEHAVING_PATH);
const QString kDataEntryPoints = QStringLiteral(FIXTURE_DATA_ENTRY_POINTS_PATH);
const QString kCrashPlace = QStringLiteral(FIXTURE_CRASH_PLACE_PATH);
const QString kCrashPlaceSource = QStringLiteral(FIXTURE_CRASH_PLACE_SOURCE);
const QString kManyExports = QStringLiteral(FIXTURE_MANY_EXPORTS_PATH);

const char *const kMisbehaveVariable = "ITEMBENCH_FIXTURE_MISBEHAVE";

// Short limits, so that a hang is found within a second, yet with room
// for a machine under load.
HostOptions quickHost()
{
    HostOptions options;
    options.linuxHostProgram = kHostProgram;
    options.heartbeatIntervalMs = 20;
    options.notRespondingAfterMs = 1000;
    return options;
}

IsolatedRunRequest requestFor(const QString &path)
{
    IsolatedRunRequest request;
    request.libraryPath = path;
    request.host = quickHost();
    request.start = TMyStartRecord{0, 1, 2026, 12, 15, 9, 30, 0, 0};
    request.item.ID = 7;
    request.item.Text = QStringLiteral("Вопрос");
    return request;
}

// Whether a process of that id is still there (reaped processes are not).
// The line of the fixture's source that holds marker.
int sourceLine(const QString &path, const QByteArray &marker)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(marker))
            return int(i + 1);
    }
    return -1;
}

QStringList functionsOf(const QList<StackFrame> &frames)
{
    QStringList names;
    for (const StackFrame &frame : frames)
        names << frame.function;
    return names;
}

bool processExists(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// Whether the process is gone within a few seconds: a killed process whose
// parent is gone too waits a moment for the system to reap it.
bool processEnds(qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    while (processExists(pid) && clock.elapsed() < 5000)
        QTest::qWait(20);
    return !processExists(pid);
}

bool groupEnds(qint64 group)
{
    QElapsedTimer clock;
    clock.start();
    while (::kill(-pid_t(group), 0) == 0 && clock.elapsed() < 5000)
        QTest::qWait(20);
    return ::kill(-pid_t(group), 0) == -1;
}

// The process ids a fixture wrote, one a line.
QList<qint64> pidsIn(const QString &path)
{
    QFile file(path);
    QList<qint64> pids;
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    }
    return pids;
}

// A stand-in host: a shell script that writes the given bytes (printf
// escapes) and then exits with status or sleeps.
QString fakeHost(const QTemporaryDir &dir, const QByteArray &printfBytes, const QByteArray &then)
{
    const QString path = dir.filePath(QStringLiteral("fake-host.sh"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write("#!/bin/sh\nprintf '" + printfBytes + "'\n" + then + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The frame as printf escapes.
QByteArray printfEscapes(const QByteArray &bytes)
{
    QByteArray escaped;
    for (char byte : bytes)
        escaped += '\\' + QByteArray::number(static_cast<unsigned char>(byte), 8).rightJustified(3, '0');
    return escaped;
}

QByteArray helloBytes(std::uint32_t version = IHP_VERSION)
{
    ihp::HostMessage hello;
    hello.type = IHP_MSG_HELLO;
    hello.version = version;
    hello.pointerBits = 64;
    return printfEscapes(ihp::encode(hello));
}

// This process's standard error on a pipe that nobody reads, for the life
// of the object. Should the code under test still be stuck on it after
// `limit`, the pipe is read from then on, so that the test goes on, and
// rescued() says so.
class UnreadStandardError {
public:
    explicit UnreadStandardError(std::chrono::milliseconds limit)
    {
        if (::pipe2(pipe_, O_CLOEXEC) != 0)
            qFatal("no pipe");
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(pipe_[1], STDERR_FILENO);
        ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        rescuer_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, limit, [this] { return stopped_; }))
                return;
            rescued_ = true;
            while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopped_; })) {
                char buffer[65536];
                while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
                }
            }
        });
    }
    ~UnreadStandardError()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        rescuer_.join();
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    UnreadStandardError(const UnreadStandardError &) = delete;
    UnreadStandardError &operator=(const UnreadStandardError &) = delete;

    bool rescued()
    {
        std::lock_guard lock(mutex_);
        return rescued_;
    }
    int waitingBytes() const
    {
        int bytes = 0;
        ::ioctl(pipe_[0], FIONREAD, &bytes);
        return bytes;
    }
    // Reads what waits in the pipe now.
    QByteArray take()
    {
        QByteArray taken;
        char buffer[65536];
        for (ssize_t got; (got = ::read(pipe_[0], buffer, sizeof buffer)) > 0;)
            taken.append(buffer, got);
        return taken;
    }

private:
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool rescued_ = false;
    std::thread rescuer_;
};

} // namespace

class TestItemHostSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void runCarriesValuesBothWays();
    void longTextsCrossWhole();
    void misbehavingModule_data();
    void misbehavingModule();
    void crashPlace_data();
    void crashPlace();
    void stackOverflowReport_data();
    void stackOverflowReport();
    void spinningModuleAskedUntilEnded();
    void callTimeLimit();
    void unreadStandardErrorStopsNoTimeLimit();
    void dataExportedUnderEntryNames();
    void loadStatuses_data();
    void loadStatuses();

    void scriptedAnswers_data();
    void scriptedAnswers();
    void windowWaitingForAPersonKeepsBeating();
    void applicationExitEndsTheWait();
    void answerWithoutWindow();
    void hostState();
    void manyExportsListedInPart();

    void pictureOfTheItemWindow();
    void pictureBeforeTheAnswerDueEarlier();
    void noPicture_data();
    void noPicture();
    void hostOfTheFirstVersionIsTalkedTo();
    void stepsAreNotSentToAnOlderHost_data();
    void stepsAreNotSentToAnOlderHost();

    void brokenHosts_data();
    void brokenHosts();
    void crashReportCutShortBySignal();
    void crashOnAnotherThreadDuringAFrame();
    void crashBetweenCalls();
    void warmHostIsUsed();
    void inheritedDescriptorsStayOut();
    void outputWithoutLineBreaksInPieces();
    void hostGroupEndsWithTheHost_data();
    void hostGroupEndsWithTheHost();
    void wineOwnProcessesKnown_data();
    void wineOwnProcessesKnown();
    void leftoverProcessesEndedAndNamed_data();
    void leftoverProcessesEndedAndNamed();
    void silenceAllowedBeforeNotResponding();
    void hostThatDoesNotStartInTime();
    void textsThatDoNotOutliveTheCall_data();
    void textsThatDoNotOutliveTheCall();
};

void TestItemHostSession::initTestCase()
{
    for (const QString &path : {kHostProgram, kItemModulePlugin, kEchoFixture, kMisbehaving, kDataEntryPoints})
        QVERIFY2(QFile::exists(path), qPrintable(path));
}

void TestItemHostSession::cleanup()
{
    qunsetenv(kMisbehaveVariable);
    qunsetenv("ITEMBENCH_FIXTURE_RESULT");
}

void TestItemHostSession::runCarriesValuesBothWays()
{
    qputenv("ITEMBENCH_FIXTURE_RESULT", "5");
    IsolatedRunRequest request = requestFor(kEchoFixture);
    request.item.ID = std::numeric_limits<std::int32_t>::min();
    request.item.Text = QStringLiteral("Сколько будет 2 + 2?");
    request.item.TestImageFN = QStringLiteral("картинка.png");
    request.item.TestMovieFN = QStringLiteral(" фильм ");
    request.item.MyScript = QStringLiteral("сценарий");
    request.item.SecondsTO = -3;
    request.start.idtSLmSec = 999;

    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    QCOMPARE(outcome.failure.kind, HostFailure::Kind::None);
    QCOMPARE(outcome.mmodres, 5);
    QCOMPARE(outcome.values.question.text, request.item.Text);
    QCOMPARE(outcome.values.question.state, std::uint32_t(IHP_TEXT_OK));
    QCOMPARE(outcome.values.scriptForReturn.text, QStringLiteral("сценарий"));
    QCOMPARE(outcome.values.correctAnswer.text, QStringLiteral("картинка.png|| фильм "));
    QCOMPARE(outcome.values.returnIntValue1, std::numeric_limits<std::int32_t>::min());
    QCOMPARE(outcome.values.returnIntValue2, 1);
    // The report's values are read before DestroyMyDLGForm.
    QCOMPARE(outcome.values.result, 0);
    const QString integers = outcome.values.entAnswer.text;
    for (const char *field : {"SecondsTO=-3", "idtSLYear=2026", "idtSLmSec=999", "myLessonType=1"})
        QVERIFY2(integers.contains(QLatin1String(field)), qPrintable(integers));
    QVERIFY(outcome.loadedAtMs >= 0 && outcome.endedAtMs >= outcome.loadedAtMs);
    QCOMPARE(outcome.windowShownAtMs, qint64(-1));
}

void TestItemHostSession::longTextsCrossWhole()
{
    // Past the getter limit going in; coming back, a text without its end
    // in sight is cut there and says so.
    IsolatedRunRequest request = requestFor(kEchoFixture);
    request.item.Text = QString(IHP_MAX_TEXT_UNITS + 10, QChar(u'ж'));
    request.item.MyScript = QString(IHP_MAX_TEXT_UNITS, QChar(u'ы'));
    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    QCOMPARE(outcome.values.question.state, std::uint32_t(IHP_TEXT_UNTERMINATED));
    QCOMPARE(outcome.values.question.text, request.item.Text.left(IHP_MAX_TEXT_UNITS));
    QCOMPARE(outcome.values.scriptForReturn.state, std::uint32_t(IHP_TEXT_OK));
    QCOMPARE(outcome.values.scriptForReturn.text, request.item.MyScript);
}

void TestItemHostSession::misbehavingModule_data()
{
    QTest::addColumn<QByteArray>("misbehave");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    using K = HostFailure::Kind;
    QTest::newRow("segv in PrepareAndShowModal") << QByteArray("segv@PrepareAndShowModal") << int(K::Signal)
                                                 << int(IHP_CALL_PrepareAndShowModal) << SIGSEGV << 0;
    QTest::newRow("segv in a getter") << QByteArray("segv@GetMyEntAnswer") << int(K::Signal)
                                      << int(IHP_CALL_GetMyEntAnswer) << SIGSEGV << 0;
    QTest::newRow("abort in PrepareStartT") << QByteArray("abort@PrepareStartT") << int(K::Signal)
                                            << int(IHP_CALL_PrepareStartT) << SIGABRT << 0;
    QTest::newRow("exit(3) in PrepareAndShowModal") << QByteArray("exit3@PrepareAndShowModal") << int(K::Exited)
                                                    << int(IHP_CALL_PrepareAndShowModal) << 0 << 3;
    QTest::newRow("exit(3) in DestroyMyDLGForm") << QByteArray("exit3@DestroyMyDLGForm") << int(K::Exited)
                                                 << int(IHP_CALL_DestroyMyDLGForm) << 0 << 3;
    QTest::newRow("segv in a load-time constructor") << QByteArray("segv@load") << int(K::Signal)
                                                     << int(IHP_CALL_LOAD) << SIGSEGV << 0;
    QTest::newRow("abort in an unload-time destructor") << QByteArray("abort@unload") << int(K::Signal)
                                                        << int(IHP_CALL_UNLOAD) << SIGABRT << 0;
    QTest::newRow("stack overflow in PrepareAndShowModal")
        << QByteArray("overflow@PrepareAndShowModal") << int(K::Signal) << int(IHP_CALL_PrepareAndShowModal) << SIGSEGV
        << 0;
    QTest::newRow("stack overflow on a module thread")
        << QByteArray("threadoverflow@PrepareAndShowModal") << int(K::Signal) << int(IHP_CALL_PrepareAndShowModal)
        << SIGSEGV << 0;
    QTest::newRow("corrupted heap in a getter") << QByteArray("heap@GetMyEntAnswer") << int(K::Signal)
                                                << int(IHP_CALL_GetMyEntAnswer) << SIGABRT << 0;
    QTest::newRow("spin in PrepareAndShowModal") << QByteArray("spin@PrepareAndShowModal")
                                                 << int(K::NotResponding) << int(IHP_CALL_PrepareAndShowModal)
                                                 << 0 << 0;
    QTest::newRow("spin in a getter") << QByteArray("spin@GetMyResult") << int(K::NotResponding)
                                      << int(IHP_CALL_GetMyResult) << 0 << 0;
}

void TestItemHostSession::misbehavingModule()
{
    QFETCH(QByteArray, misbehave);
    QFETCH(int, kind);
    QFETCH(int, call);
    QFETCH(int, signal);
    QFETCH(int, exitCode);
#ifdef ITEMBENCH_UNDER_ASAN
    if (misbehave.startsWith("heap@"))
        QSKIP("the address sanitizer's allocator keeps no records next to a block for the module to spoil");
#endif
    qputenv(kMisbehaveVariable, misbehave);

    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, quickHost(), &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    const qint64 pid = host->pid();
    QVERIFY(processExists(pid));

    // The run as runIsolated makes it, step by step, stopping at the first
    // request that fails.
    IsolatedRunRequest request = requestFor(kMisbehaving);
    const IsolatedRunOutcome outcome = runIsolated(request, std::move(host));
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::HostFailed);
    QCOMPARE(int(outcome.failure.kind), kind);
    QCOMPARE(outcome.failure.call, call);
    QCOMPARE(outcome.failure.signal, signal);
    QCOMPARE(outcome.failure.exitCode, exitCode);
    // Ended and reaped, with its whole process group.
    QVERIFY(!processExists(pid));
    QCOMPARE(::kill(-pid_t(pid), 0), -1);
}

void TestItemHostSession::stackOverflowReport_data()
{
    QTest::addColumn<QByteArray>("misbehave");
    // Each thread has a stack of its own for the report: the host's, and
    // one the module started.
    QTest::newRow("host's thread") << QByteArray("overflow@PrepareAndShowModal");
    QTest::newRow("module's thread") << QByteArray("threadoverflow@PrepareAndShowModal");
}

void TestItemHostSession::stackOverflowReport()
{
    QFETCH(QByteArray, misbehave);
    qputenv(kMisbehaveVariable, misbehave);
    const IsolatedRunOutcome outcome = runIsolated(requestFor(kMisbehaving));
    QCOMPARE(outcome.failure.kind, HostFailure::Kind::Signal);
    QCOMPARE(outcome.failure.signal, SIGSEGV);
    QCOMPARE(outcome.failure.call, int(IHP_CALL_PrepareAndShowModal));
    QVERIFY(outcome.failure.crash.has_value());
    QVERIFY(outcome.failure.crash->faultAddress.has_value());
    const QStringList functions = functionsOf(outcome.failure.crash->frames);
    // The compiler may have named its copy "overflowStack.isra.0".
    QVERIFY2(!functions.isEmpty() && functions.first().startsWith(QLatin1String("overflowStack")),
             qPrintable(functions.mid(0, 3).join(QLatin1Char(' '))));
}

void TestItemHostSession::crashPlace_data()
{
    QTest::addColumn<int>("id"); // the item's ID: 0 calls GetMyQuestion, which aborts
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QStringList>("callers"); // in order, below the crashing function
    QTest::addColumn<bool>("faultAddressKnown");

    QTest::newRow("write to 0x10") << 1 << SIGSEGV << int(IHP_CALL_PrepareAndShowModal) << "crashHere"
                                   << QByteArray("/* the crash */")
                                   << QStringList{"reachCrash", "PrepareAndShowModal"} << true;
    QTest::newRow("abort() in a getter") << 0 << SIGABRT << int(IHP_CALL_GetMyQuestion) << "abortHere"
                                         << QByteArray("/* the abort */") << QStringList{"GetMyQuestion"}
                                         << false;
}

void TestItemHostSession::crashPlace()
{
    QFETCH(int, id);
    QFETCH(int, signal);
    QFETCH(int, call);
    QFETCH(QString, function);
    QFETCH(QByteArray, marker);
    QFETCH(QStringList, callers);
    QFETCH(bool, faultAddressKnown);

    IsolatedRunRequest request = requestFor(kCrashPlace);
    // ID 1 makes PrepareAndShowModal write to 0x10; the abort is met by
    // calling GetMyQuestion on its own.
    request.item.ID = id;
    const IsolatedRunOutcome outcome = id == 0 ? [&] {
        std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, quickHost(), nullptr);
        IsolatedRunOutcome result;
        if (!host || !host->load(kCrashPlace) || host->call(IHP_CALL_GetMyQuestion))
            return result;
        result.status = IsolatedRunOutcome::Status::HostFailed;
        result.failure = host->failure();
        return result;
    }() : runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::HostFailed);
    const HostFailure &failure = outcome.failure;
    QCOMPARE(failure.kind, HostFailure::Kind::Signal);
    QCOMPARE(failure.signal, signal);
    QCOMPARE(failure.call, call);
    QVERIFY(failure.crash);
    const HostCrash &crash = *failure.crash;
    QCOMPARE(crash.code, std::uint32_t(signal));
    QCOMPARE(crash.faultAddress.has_value(), faultAddressKnown);
    if (faultAddressKnown)
        QCOMPARE(*crash.faultAddress, std::uint64_t(0x10));

    // abort() crashes in the C library: the first frame of the module's
    // own is what an author looks for.
    const QStringList functions = functionsOf(crash.frames);
    const qsizetype at = functions.indexOf(function);
    QVERIFY2(at >= 0, qPrintable(functions.join(QStringLiteral(", "))));
    const StackFrame &place = crash.frames[at];
    QCOMPARE(place.module, QFileInfo(kCrashPlace).canonicalFilePath());
    QVERIFY(place.moduleOffset > 0 && place.moduleOffset < std::uint64_t(QFileInfo(kCrashPlace).size()));
    QCOMPARE(QFileInfo(place.file).fileName(), QFileInfo(kCrashPlaceSource).fileName());
    QCOMPARE(place.line, sourceLine(kCrashPlaceSource, marker));
    QVERIFY2(place.text().startsWith(function + QStringLiteral(" (libitem_fixture_crash_place.so+0x")),
             qPrintable(place.text()));
    QCOMPARE(functions.mid(at + 1, callers.size()), callers);
}

void TestItemHostSession::spinningModuleAskedUntilEnded()
{
    qputenv(kMisbehaveVariable, "spin@PrepareAndShowModal");
    IsolatedRunRequest request = requestFor(kMisbehaving);
    request.host.notRespondingAfterMs = 300;
    QList<int> askedAbout;
    request.host.endWhenNotResponding = [&](int call) {
        askedAbout << call;
        return askedAbout.size() == 3; // keep waiting twice, then end it
    };
    QElapsedTimer clock;
    clock.start();
    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.failure.kind, HostFailure::Kind::NotResponding);
    QCOMPARE(askedAbout, QList<int>(3, IHP_CALL_PrepareAndShowModal));
    // Each question came a full silence after the one before.
    QVERIFY(clock.elapsed() >= 3 * request.host.notRespondingAfterMs);
}

void TestItemHostSession::callTimeLimit()
{
    // The call is limited, the silence is not: the limit ends it.
    qputenv(kMisbehaveVariable, "spin@PrepareStartT");
    IsolatedRunRequest request = requestFor(kMisbehaving);
    request.host.notRespondingAfterMs = 60000;
    request.host.callTimeoutMs = 300;
    bool asked = false;
    request.host.endWhenNotResponding = [&](int) { return asked = true; };
    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.failure.kind, HostFailure::Kind::TimedOut);
    QCOMPARE(outcome.failure.call, int(IHP_CALL_PrepareStartT));
    QVERIFY(!asked);
}

// The host's standard error passes through this process; a caller that
// does not read this process's own must not stop it, time limits included.
// What it does not take is dropped beyond a bound, and said so.
void TestItemHostSession::unreadStandardErrorStopsNoTimeLimit()
{
    constexpr int kRambled = 1024 * 1024;
    qputenv(kMisbehaveVariable, "ramble@PrepareStartT,spin@PrepareStartT");
    IsolatedRunRequest request = requestFor(kMisbehaving);
    request.host.notRespondingAfterMs = 3600 * 1000;
    request.host.callTimeoutMs = 1000;
    ManualClock clock;
    ScopedItemClock useClock(clock);
    UnreadStandardError unread(std::chrono::seconds(20));
    // The limit passes once the flood has reached the pipe.
    QTimer limit;
    QObject::connect(&limit, &QTimer::timeout, [&] {
        if (unread.rescued() || unread.waitingBytes() >= 32 * 1024)
            clock.advance(request.host.callTimeoutMs);
    });
    limit.start(20);
    const IsolatedRunOutcome outcome = runIsolated(request);
    limit.stop();
    QCOMPARE(outcome.failure.kind, HostFailure::Kind::TimedOut);
    QCOMPARE(outcome.failure.call, int(IHP_CALL_PrepareStartT));
    QVERIFY2(!unread.rescued(), "a full pipe on standard error stopped the run");

    // Once read again: what was kept, then how much was dropped.
    QByteArray passed;
    for (int round = 0; round < 1000 && !passed.endsWith('\n'); ++round) {
        passed += unread.take();
        flushErrorOutput();
    }
    const qsizetype noteAt = passed.indexOf("itembench: ");
    QVERIFY(noteAt > 0);
    // The host's own lines of its start come first.
    const QByteArray rambling = passed.left(noteAt).mid(passed.left(noteAt).lastIndexOf('\n') + 1);
    QVERIFY2(rambling.size() > 0 && rambling.size() < kRambled, qPrintable(QString::number(rambling.size())));
    QCOMPARE(rambling, QByteArray(rambling.size(), 'r'));
    const QByteArray note = "itembench: " + QByteArray::number(kRambled - rambling.size())
        + " bytes of an item host's standard error dropped: nothing read ours\n";
    QCOMPARE(passed.mid(noteAt), note);
}

void TestItemHostSession::dataExportedUnderEntryNames()
{
    const QStringList expected = {"PrepareStartT", "GetMyQuestion", "GetMyResult"};
    const IsolatedRunOutcome outcome = runIsolated(requestFor(kDataEntryPoints));
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::MissingEntryPoints);
    QCOMPARE(outcome.missingEntryPoints, expected);

    // The same verdict where the library is loaded in this process.
    ItemLibrary library;
    QVERIFY(library.load(kDataEntryPoints));
    ItemEntryPoints entryPoints;
    QCOMPARE(library.resolve(entryPoints), expected);
    QVERIFY(!entryPoints.dllPrepareStartT && !entryPoints.dllGetMyQuestion && !entryPoints.dllGetMyResult);
    QVERIFY(entryPoints.dllPrepareAndShowModal && entryPoints.dllGetMyEntAnswer);
}

void TestItemHostSession::loadStatuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reasonContains");
    QTest::newRow("no file") << "@/absent.so" << int(IsolatedRunOutcome::Status::NoFile) << QString();
    QTest::newRow("text file") << "@/notes.so" << int(IsolatedRunOutcome::Status::LoadFailed)
                               << "not an ELF or PE file";
    QTest::newRow("unresolved symbol") << "@/copy-of-host" << int(IsolatedRunOutcome::Status::LoadFailed)
                                       << "";
    QTest::newRow("all ten") << kEchoFixture << int(IsolatedRunOutcome::Status::Completed) << QString();
}

void TestItemHostSession::loadStatuses()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, reasonContains);
    QTemporaryDir dir;
    QFile notes(dir.filePath(QStringLiteral("notes.so")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("no library\n");
    notes.close();
    // An executable is an ELF file of this machine that the loader refuses.
    QVERIFY(QFile::copy(kHostProgram, dir.filePath(QStringLiteral("copy-of-host"))));
    path.replace(QLatin1Char('@'), dir.path());

    const IsolatedRunOutcome outcome = runIsolated(requestFor(path));
    QCOMPARE(int(outcome.status), status);
    QVERIFY2(outcome.reason.contains(reasonContains), qPrintable(outcome.reason));
    if (status == int(IsolatedRunOutcome::Status::LoadFailed))
        QVERIFY(!outcome.reason.isEmpty());
}

void TestItemHostSession::scriptedAnswers_data()
{
    QTest::addColumn<std::uint32_t>("answer");
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<int>("mmodres");
    QTest::addColumn<std::uint32_t>("answered");
    QTest::newRow("Готово") << std::uint32_t(IHP_ANSWER_OK) << 0 << 1 << std::uint32_t(IHP_ANSWERED_PRESSED);
    QTest::newRow("Не знаю") << std::uint32_t(IHP_ANSWER_DONT_KNOW) << 0 << 2
                             << std::uint32_t(IHP_ANSWERED_PRESSED);
    QTest::newRow("Выйти из теста") << std::uint32_t(IHP_ANSWER_LEAVE) << 1 << 5
                                    << std::uint32_t(IHP_ANSWERED_PRESSED);
    // In an examination the leave button is disabled: refused, and the
    // window is closed so the call returns.
    QTest::newRow("leave refused") << std::uint32_t(IHP_ANSWER_LEAVE) << 3 << 2
                                   << std::uint32_t(IHP_ANSWERED_REFUSED);
    QTest::newRow("closed") << std::uint32_t(IHP_ANSWER_CLOSE) << 0 << 2 << std::uint32_t(IHP_ANSWERED_CLOSED);
}

void TestItemHostSession::scriptedAnswers()
{
    QFETCH(std::uint32_t, answer);
    QFETCH(int, lessonType);
    QFETCH(int, mmodres);
    QFETCH(std::uint32_t, answered);
    IsolatedRunRequest request = requestFor(kItemModulePlugin);
    request.start.myLessonType = lessonType;
    request.item.answer = answer;
    request.item.answerAfterMs = 0;

    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    QCOMPARE(outcome.mmodres, mmodres);
    QVERIFY(outcome.answerOutcome.has_value());
    QCOMPARE(*outcome.answerOutcome, answered);
    QVERIFY(outcome.windowShownAtMs >= 0);
}

void TestItemHostSession::windowWaitingForAPersonKeepsBeating()
{
    // The window waits several silences long before its answer comes; its
    // modal loop beats all along, so nobody is asked about a hang.
    IsolatedRunRequest request = requestFor(kItemModulePlugin);
    // Silences long enough that a loaded machine's scheduling is no silence.
    request.host.notRespondingAfterMs = 1500;
    request.item.answer = IHP_ANSWER_OK;
    request.item.answerAfterMs = 5000;
    bool asked = false;
    request.host.endWhenNotResponding = [&](int) { return asked = true; };
    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    QCOMPARE(outcome.mmodres, 1);
    QVERIFY(!asked);
    // Three silences at least (the parent learns of the window a little late).
    QVERIFY(outcome.endedAtMs - outcome.windowShownAtMs >= 3 * request.host.notRespondingAfterMs);
}

// Once the application was told to exit (the bench closing on a signal),
// every event loop returns at once: a wait that made a new one per tick
// would spin until some limit. It ends its host instead.
void TestItemHostSession::applicationExitEndsTheWait()
{
    IsolatedRunRequest request = requestFor(kItemModulePlugin);
    request.item.answer = IHP_ANSWER_PERSON;
    // Only a backstop: a wait that spins ends here, as timed out.
    request.host.callTimeoutMs = 10000;
    qint64 host = 0;
    QTimer::singleShot(0, [&host] {
        host = runningItemHostPids().value(0);
        QCoreApplication::exit(0);
    });
    const IsolatedRunOutcome outcome = runIsolated(request);
    // The application's loop runs once, so that loops return normally again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::HostFailed);
    QCOMPARE(outcome.failure.kind, HostFailure::Kind::Cancelled);
    QCOMPARE(outcome.failure.signal, 0);
    QVERIFY(host > 0);
    QVERIFY(processEnds(host));
}

// Tens of thousands of other names would not fit the reply: the first
// ones are listed, and how many more there are.
void TestItemHostSession::manyExportsListedInPart()
{
    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, quickHost(), &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    const std::optional<LoadReply> load = host->load(kManyExports);
    QVERIFY2(load, qPrintable(host->failure().detail));
    QCOMPARE(load->status, std::uint32_t(IHP_LOAD_OK));
    QCOMPARE(load->otherExports.size(), qsizetype(IHP_MAX_OTHER_EXPORTS) + 1);
    QVERIFY(load->otherExports.first().startsWith(QLatin1String("many_export_")));
    QCOMPARE(load->otherExports.last(), QStringLiteral("\u2026 %1 more").arg(40000 - IHP_MAX_OTHER_EXPORTS));
    // The module runs as any other.
    QVERIFY(host->prepareStartT(TMyStartRecord{}));
}

void TestItemHostSession::answerWithoutWindow()
{
    IsolatedRunRequest request = requestFor(kEchoFixture);
    request.item.answer = IHP_ANSWER_DONT_KNOW;
    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    QVERIFY(outcome.answerOutcome.has_value());
    QCOMPARE(*outcome.answerOutcome, std::uint32_t(IHP_ANSWERED_NO_WINDOW));
}

void TestItemHostSession::hostState()
{
    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, quickHost(), &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    const std::optional<LoadReply> load = host->load(kItemModulePlugin);
    QVERIFY(load);
    QCOMPARE(load->status, std::uint32_t(IHP_LOAD_OK));
    QVERIFY(load->missingEntryPoints.isEmpty());
    // The plug-in exports the ten names and nothing else.
    QCOMPARE(load->otherExports, QStringList());

    ShowModalArgs item;
    item.answer = IHP_ANSWER_OK;
    QVERIFY(host->prepareAndShowModal(item));
    const std::optional<HostState> state = host->query();
    QVERIFY(state);
    QVERIFY(state->residentBytes > 1024 * 1024);
    // The item window is hidden, not freed, until DestroyMyDLGForm.
    QCOMPARE(state->visibleTopLevelWindows, 0u);
    QVERIFY(state->topLevelWindows >= 1u);
    QVERIFY(host->call(IHP_CALL_DestroyMyDLGForm));
    QVERIFY(host->unload());
    host->quit();
    QCOMPARE(host->failure().kind, HostFailure::Kind::None);
    QVERIFY(!processExists(host->pid()));
}

// How many distinct colours a picture has: a window drawn empty has one.
int colourCount(const QImage &picture)
{
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    return int(colours.size());
}

void TestItemHostSession::pictureOfTheItemWindow()
{
    IsolatedRunRequest request = requestFor(kItemModulePlugin);
    request.item.answer = IHP_ANSWER_OK;
    request.item.pictureAfterMs = 0;
    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    QCOMPARE(outcome.mmodres, 1);
    QVERIFY(!outcome.noPicture);
    // The in-built module's window at its design size, drawn: text,
    // buttons and panels give it many colours.
    QCOMPARE(outcome.windowPicture.size(), QSize(577, 270));
    QVERIFY2(colourCount(outcome.windowPicture) > 10, qPrintable(QString::number(colourCount(outcome.windowPicture))));
    // Opaque throughout: the rows crossed the pipe whole and in order.
    QCOMPARE(qAlpha(outcome.windowPicture.pixel(0, 0)), 255);
    QCOMPARE(qAlpha(outcome.windowPicture.pixel(576, 269)), 255);
}

void TestItemHostSession::pictureBeforeTheAnswerDueEarlier()
{
    // The answer is due at once, the picture a little later: the answer
    // waits, so the picture shows a window nobody answered yet.
    IsolatedRunRequest request = requestFor(kItemModulePlugin);
    request.item.answer = IHP_ANSWER_DONT_KNOW;
    request.item.answerAfterMs = 0;
    request.item.pictureAfterMs = 400;
    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    QCOMPARE(outcome.mmodres, 2);
    QVERIFY(!outcome.windowPicture.isNull());
    QVERIFY2(outcome.endedAtMs - outcome.windowShownAtMs >= 400 - 50,
             qPrintable(QString::number(outcome.endedAtMs - outcome.windowShownAtMs)));
}

void TestItemHostSession::noPicture_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<std::uint32_t>("answer");
    QTest::addColumn<int>("secondsTO");
    QTest::addColumn<std::uint32_t>("pictureAfterMs");
    QTest::addColumn<std::uint32_t>("why");
    QTest::newRow("no window") << kEchoFixture << std::uint32_t(IHP_ANSWER_OK) << 0 << 0u
                               << std::uint32_t(IHP_NO_PICTURE_NO_WINDOW);
    // The item limit ends the window long before the picture is due.
    QTest::newRow("window gone first") << kItemModulePlugin << std::uint32_t(IHP_ANSWER_WAIT) << 1 << 60000u
                                       << std::uint32_t(IHP_NO_PICTURE_WINDOW_GONE);
}

void TestItemHostSession::noPicture()
{
    QFETCH(QString, library);
    QFETCH(std::uint32_t, answer);
    QFETCH(int, secondsTO);
    QFETCH(std::uint32_t, pictureAfterMs);
    QFETCH(std::uint32_t, why);
    IsolatedRunRequest request = requestFor(library);
    request.item.answer = answer;
    request.item.SecondsTO = secondsTO;
    request.item.pictureAfterMs = pictureAfterMs;
    const IsolatedRunOutcome outcome = runIsolated(request);
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    QVERIFY(outcome.windowPicture.isNull());
    QVERIFY(outcome.noPicture.has_value());
    QCOMPARE(*outcome.noPicture, why);
}

void TestItemHostSession::hostOfTheFirstVersionIsTalkedTo()
{
    // Version 1 knew no pictures; a parent of today still accepts its HELLO.
    QTemporaryDir dir;
    HostOptions options = quickHost();
    options.linuxHostProgram = fakeHost(dir, helloBytes(1), "sleep 30");
    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, options, &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    QCOMPARE(host->hostVersion(), 1u);
}

void TestItemHostSession::stepsAreNotSentToAnOlderHost_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("answer");
    const QStringList finish{QStringLiteral("click \"Готово\"")};
    // The Windows hosts speak version 4.
    QTest::newRow("steps, version 4") << int(IHP_STEPS_VERSION - 1) << finish << 0 << int(IHP_ANSWER_PERSON);
    QTest::newRow("shown steps, version 5") << int(IHP_RECORD_VERSION - 1) << finish << 800 << int(IHP_ANSWER_PERSON);
    QTest::newRow("recording, version 5") << int(IHP_RECORD_VERSION - 1) << QStringList{} << 0
                                          << int(IHP_ANSWER_RECORD);
}

void TestItemHostSession::stepsAreNotSentToAnOlderHost()
{
    // A host that does not know what is asked is not called at all, so that
    // nobody waits on a window that nothing drives or watches.
    QFETCH(int, version);
    QFETCH(QStringList, steps);
    QFETCH(int, pauseMs);
    QFETCH(int, answer);
    QTemporaryDir dir;
    HostOptions options = quickHost();
    options.callTimeoutMs = 5000;
    options.linuxHostProgram = fakeHost(dir, helloBytes(std::uint32_t(version)), "sleep 30");
    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, options, &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    ShowModalArgs args;
    args.steps = steps;
    args.stepPauseMs = std::uint32_t(pauseMs);
    args.answer = std::uint32_t(answer);
    const std::optional<CallReply> reply = host->prepareAndShowModal(args);
    QVERIFY2(reply, qPrintable(host->failure().detail));
    QVERIFY(reply->stepsUnsupported);
    QVERIFY(!host->hasFailed());
}

void TestItemHostSession::brokenHosts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("then");
    QTest::addColumn<int>("kind");
    using K = HostFailure::Kind;
    QTest::newRow("length past the limit") << QByteArray("\\377\\377\\377\\377") << QByteArray("sleep 30")
                                           << int(K::ProtocolError);
    QTest::newRow("length too short for a type") << QByteArray("\\001\\000\\000\\000\\001") << QByteArray("sleep 30")
                                                 << int(K::ProtocolError);
    QTest::newRow("unknown message") << QByteArray("\\002\\000\\000\\000\\167\\000") << QByteArray("sleep 30")
                                     << int(K::ProtocolError);
    QTest::newRow("frame ends inside a field") << QByteArray("\\004\\000\\000\\000\\001\\000\\001\\000")
                                               << QByteArray("sleep 30") << int(K::ProtocolError);
    QTest::newRow("truncated, then gone") << helloBytes().left(helloBytes().size() - 8) << QByteArray("exit 0")
                                          << int(K::ProtocolError);
    QTest::newRow("another version") << helloBytes(IHP_VERSION + 1) << QByteArray("sleep 30")
                                     << int(K::ProtocolError);
    QTest::newRow("says nothing, exits 0") << QByteArray() << QByteArray("exit 0") << int(K::Exited);
    QTest::newRow("killed before a word") << QByteArray() << QByteArray("kill -KILL $$") << int(K::Signal);
    QTest::newRow("killed inside a frame") << helloBytes() + helloBytes().left(12) << QByteArray("kill -KILL $$")
                                           << int(K::Signal);
    // Silent for good after its greeting: a hang like any other.
    QTest::newRow("closes its output, lives on") << helloBytes() << QByteArray("exec >&-; sleep 30")
                                                 << int(K::NotResponding);
}

void TestItemHostSession::brokenHosts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, then);
    QFETCH(int, kind);
    QTemporaryDir dir;
    HostOptions options = quickHost();
    options.linuxHostProgram = fakeHost(dir, bytes, then);
    QVERIFY(!options.linuxHostProgram.isEmpty());
    options.startTimeoutMs = 10000;

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<ItemHostSession> host = ItemHostSession::launch(HostKind::Linux, options);
    const std::optional<LoadReply> load = host->load(kEchoFixture);
    QVERIFY(!load);
    QCOMPARE(int(host->failure().kind), kind);
    // Found out, not waited out.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!processExists(host->pid()));
}

// The host's crash report came, then the signal ended it in the middle of
// its next frame: the crash is reported, with its place, not the frame.
void TestItemHostSession::crashReportCutShortBySignal()
{
    ihp::HostMessage crash;
    crash.type = IHP_MSG_CRASH;
    crash.call = IHP_CALL_LOAD;
    crash.crash.code = SIGSEGV;
    crash.crash.faultAddress = 0x10;
    crash.crash.addresses = {0x1234};
    QTemporaryDir dir;
    HostOptions options = quickHost();
    options.linuxHostProgram =
        fakeHost(dir, helloBytes() + printfEscapes(ihp::encode(crash)) + helloBytes().left(12), "kill -SEGV $$");
    QVERIFY(!options.linuxHostProgram.isEmpty());

    std::unique_ptr<ItemHostSession> host = ItemHostSession::launch(HostKind::Linux, options);
    QVERIFY(!host->load(kEchoFixture));
    const HostFailure &failure = host->failure();
    QCOMPARE(failure.kind, HostFailure::Kind::Signal);
    QCOMPARE(failure.signal, SIGSEGV);
    QCOMPARE(failure.call, int(IHP_CALL_LOAD));
    QVERIFY(failure.crash.has_value());
    QCOMPARE(failure.crash->faultAddress, std::optional<std::uint64_t>(0x10));
    QCOMPARE(failure.crash->addresses, std::vector<std::uint64_t>{0x1234});
    QCOMPARE(failure.detail, QStringLiteral("the host's last frame ends early"));
}

// A module's own thread crashes while the GUI thread is in the middle of a
// long frame (the parent holds it up by not reading): the report waits for
// the frame's end, and both come whole.
void TestItemHostSession::crashOnAnotherThreadDuringAFrame()
{
#ifdef ITEMBENCH_UNDER_ASAN
    // Seen in the sanitizer build: the report comes whole but without the
    // call, the instrumented host having left the call before the module's
    // thread found it writing. The interleaving is pinned in the ordinary build.
    QSKIP("in the sanitizer build the crash is reported without its call");
#endif
    qputenv(kMisbehaveVariable, "longtext@GetMyQuestion,threadsegv@GetMyQuestion");
    HostOptions options = quickHost();
    options.notRespondingAfterMs = 10000;
    options.trace = [](HostTraceKind kind, const QString &text) {
        if (kind == HostTraceKind::Received && text.contains(QLatin1String("ENTERING"))
            && text.contains(QLatin1String("GetMyQuestion")))
            QThread::msleep(500);
    };
    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, options, &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    QVERIFY(host->load(kMisbehaving));

    const std::optional<CallReply> question = host->call(IHP_CALL_GetMyQuestion);
    QVERIFY2(question, qPrintable(host->failure().detail));
    QCOMPARE(question->text.text, QString(65535, QLatin1Char('x')));
    // The report follows the frame, as soon as the frame has ended.
    QTRY_VERIFY_WITH_TIMEOUT(host->hasFailed(), 10000);
    const HostFailure &crashed = host->failure();
    QCOMPARE(crashed.kind, HostFailure::Kind::Signal);
    QCOMPARE(crashed.signal, SIGSEGV);
    QVERIFY2(crashed.crash.has_value(), "the crash report was lost");
    QCOMPARE(crashed.call, int(IHP_CALL_GetMyQuestion));
    QVERIFY(functionsOf(crashed.crash->frames).contains(QStringLiteral("crashOnceWriting")));
}

namespace {

QByteArray linkTarget(const QString &path)
{
    char target[256];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, int(length)) : QByteArray();
}

} // namespace

// A pipe this process was handed without close-on-exec (as a CI runner or
// a make jobserver hands them down) does not reach the host: held open
// there, it would keep whoever reads it from seeing its end.
void TestItemHostSession::inheritedDescriptorsStayOut()
{
    int inherited[2];
    QCOMPARE(::pipe(inherited), 0);
    const auto closePipe = qScopeGuard([&] {
        ::close(inherited[0]);
        ::close(inherited[1]);
    });
    const QByteArray pipe = linkTarget(QStringLiteral("/proc/self/fd/%1").arg(inherited[1]));
    QVERIFY(pipe.startsWith("pipe:"));

    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, quickHost(), &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    const QString fds = QStringLiteral("/proc/%1/fd").arg(host->pid());
    const QStringList entries = QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    QVERIFY(!entries.isEmpty());
    for (const QString &fd : entries)
        QVERIFY2(linkTarget(fds + QLatin1Char('/') + fd) != pipe, qPrintable(QStringLiteral("descriptor %1").arg(fd)));
}

// A traced host whose module writes on and on without a line break is
// passed on in pieces as it comes, not kept whole until a break or the end.
void TestItemHostSession::outputWithoutLineBreaksInPieces()
{
    qputenv(kMisbehaveVariable, "ramble@PrepareStartT");
    QList<qsizetype> pieces;
    bool piecesBeforeTheReturn = false;
    IsolatedRunRequest request = requestFor(kMisbehaving);
    request.host.trace = [&](HostTraceKind kind, const QString &text) {
        if (kind == HostTraceKind::Output && text.startsWith(QLatin1Char('r')))
            pieces << text.size();
        if (kind == HostTraceKind::Received && text.contains(QLatin1String("RETURNED")) && !pieces.isEmpty())
            piecesBeforeTheReturn = true;
    };
    const IsolatedRunOutcome outcome = runIsolated(request);
    QVERIFY2(outcome.status == IsolatedRunOutcome::Status::Completed,
             qPrintable(QStringLiteral("kind %1: %2").arg(int(outcome.failure.kind)).arg(outcome.failure.detail)));
    QVERIFY(piecesBeforeTheReturn);
    QCOMPARE(std::accumulate(pieces.begin(), pieces.end(), qsizetype(0)), qsizetype(1024 * 1024));
    QVERIFY2(*std::max_element(pieces.begin(), pieces.end()) <= 64 * 1024, qPrintable(QString::number(pieces.size())));
}

// A thread the module started while it was loaded crashes once the load is
// long over, while no call runs: the crash is in no call.
void TestItemHostSession::crashBetweenCalls()
{
    qputenv(kMisbehaveVariable, "latesegv@load");
    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, quickHost(), &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    QVERIFY(host->load(kMisbehaving));
    QTRY_VERIFY_WITH_TIMEOUT(host->hasFailed(), 10000);
    QCOMPARE(host->failure().kind, HostFailure::Kind::Signal);
    QCOMPARE(host->failure().signal, SIGSEGV);
    QVERIFY(host->failure().crash.has_value());
    QCOMPARE(host->failure().call, int(IHP_CALL_NONE));
}

void TestItemHostSession::warmHostIsUsed()
{
    std::unique_ptr<ItemHostSession> warm = ItemHostSession::launch(HostKind::Linux, quickHost());
    const qint64 pid = warm->pid();
    QVERIFY(processExists(pid));
    const IsolatedRunOutcome outcome = runIsolated(requestFor(kEchoFixture), std::move(warm));
    QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
    // The run ended that very host: it asked it to quit and reaped it.
    QVERIFY(!processExists(pid));
}

void TestItemHostSession::hostGroupEndsWithTheHost_data()
{
    QTest::addColumn<QByteArray>("misbehave");
    QTest::addColumn<QByteArray>("fakeHostBytes"); // a stand-in host instead, when not empty
    QTest::addColumn<int>("kind");
    using K = HostFailure::Kind;
    // Each starts `sleep 302` in the host's group first.
    QTest::newRow("call timeout") << QByteArray("child@PrepareStartT,spin@PrepareStartT") << QByteArray()
                                  << int(K::TimedOut);
    QTest::newRow("not responding") << QByteArray("child@PrepareAndShowModal,spin@PrepareAndShowModal")
                                    << QByteArray() << int(K::NotResponding);
    QTest::newRow("protocol error") << QByteArray() << QByteArray("\\002\\000\\000\\000\\167\\000")
                                    << int(K::ProtocolError);
}

// A host that is ended takes its whole process group along: what the
// module started there does not live on.
void TestItemHostSession::hostGroupEndsWithTheHost()
{
    QFETCH(QByteArray, misbehave);
    QFETCH(QByteArray, fakeHostBytes);
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    qputenv("ITEMBENCH_FIXTURE_PIDFILE", pidFile.toLocal8Bit());
    qputenv(kMisbehaveVariable, misbehave);

    IsolatedRunRequest request = requestFor(kMisbehaving);
    request.host.notRespondingAfterMs = 500;
    request.host.callTimeoutMs = kind == int(HostFailure::Kind::TimedOut) ? 300 : 0;
    if (!fakeHostBytes.isEmpty()) {
        request.host.linuxHostProgram = fakeHost(
            dir, helloBytes(), "sleep 302 & echo $! >" + pidFile.toLocal8Bit() + "; printf '" + fakeHostBytes + "'; sleep 30");
        request.host.startTimeoutMs = 10000;
    }
    std::unique_ptr<ItemHostSession> host = ItemHostSession::launch(HostKind::Linux, request.host);
    const qint64 hostPid = host->pid();
    const IsolatedRunOutcome outcome = runIsolated(request, std::move(host));
    qunsetenv("ITEMBENCH_FIXTURE_PIDFILE");
    QCOMPARE(int(outcome.failure.kind), kind);
    const QList<qint64> started = pidsIn(pidFile);
    QCOMPARE(started.size(), 1);
    QVERIFY(processEnds(started.constFirst()));
    QVERIFY(groupEnds(hostPid));
}

void TestItemHostSession::wineOwnProcessesKnown_data()
{
    QTest::addColumn<QByteArray>("commandLine"); // arguments joined by '|'; empty while a process ends
    QTest::addColumn<QByteArray>("kernelName");
    QTest::addColumn<bool>("wineOwn");
    QTest::newRow("service") << QByteArray("C:\\windows\\system32\\services.exe") << QByteArray("services.exe")
                             << true;
    QTest::newRow("desktop") << QByteArray("C:\\windows\\system32\\explorer.exe|/desktop")
                             << QByteArray("explorer.exe") << true;
    QTest::newRow("service just started") << QByteArray("/usr/lib/wine/wine64|winemenubuilder.exe|-a|-r")
                                          << QByteArray("wine64") << true;
    // Seen as the kernel shows a process between its exit and its reaping.
    QTest::newRow("ending menu builder") << QByteArray() << QByteArray("winemenubuilder") << true;
    QTest::newRow("ending boot") << QByteArray() << QByteArray("wineboot.exe") << true;
    QTest::newRow("ending server") << QByteArray() << QByteArray("wineserver64") << true;
    QTest::newRow("keeper") << QByteArray("/work/b/windows_host/item-host-64.exe|--keep-warm|30")
                            << QByteArray("item-host-64.ex") << true;
    QTest::newRow("keeper through the loader")
        << QByteArray("setsid|/usr/bin/wine|/b/item-host-32.exe|--keep-warm|30") << QByteArray("setsid") << true;
    QTest::newRow("module's helper") << QByteArray("sleep|301") << QByteArray("sleep") << false;
    QTest::newRow("ending helper") << QByteArray() << QByteArray("sleep") << false;
    QTest::newRow("service name elsewhere") << QByteArray("C:\\users\\me\\services.exe")
                                            << QByteArray("services.exe") << false;
    QTest::newRow("service name on Linux") << QByteArray("/tmp/explorer.exe") << QByteArray("explorer.exe") << false;
    QTest::newRow("a host, not a keeper") << QByteArray("/b/item-host-64.exe|--item-host")
                                          << QByteArray("item-host-64.ex") << false;
}

// Wine's lingering processes are not the module's leftovers, in whatever
// state a run's end finds them.
void TestItemHostSession::wineOwnProcessesKnown()
{
    QFETCH(QByteArray, commandLine);
    QFETCH(QByteArray, kernelName);
    QFETCH(bool, wineOwn);
    const QList<QByteArray> arguments = commandLine.isEmpty() ? QList<QByteArray>() : commandLine.split('|');
    QCOMPARE(isWineOwnCommand(arguments, kernelName), wineOwn);
}

void TestItemHostSession::leftoverProcessesEndedAndNamed_data()
{
    QTest::addColumn<QByteArray>("misbehave");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("command");
    QTest::newRow("own session, run ends well") << QByteArray("daemon@PrepareAndShowModal")
                                                << int(IsolatedRunOutcome::Status::Completed) << QStringLiteral("sleep 301");
    QTest::newRow("host's group, module crashes") << QByteArray("child@PrepareAndShowModal,segv@PrepareAndShowModal")
                                                  << int(IsolatedRunOutcome::Status::HostFailed) << QStringLiteral("sleep 302");
    QTest::newRow("own session, released library") << QByteArray("daemon@unload")
                                                   << int(IsolatedRunOutcome::Status::Completed) << QStringLiteral("sleep 301");
}

// Where this process adopts orphans, a run ends what the module started
// and names it, and leaves a spare host of its own alone.
void TestItemHostSession::leftoverProcessesEndedAndNamed()
{
    QFETCH(QByteArray, misbehave);
    QFETCH(int, status);
    QFETCH(QString, command);
    QVERIFY(adoptOrphans());
    const auto noLongerAdopting = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
    // Started before the module is told to misbehave, so it stays a good one.
    std::unique_ptr<ItemHostSession> spare = ItemHostSession::launch(HostKind::Linux, quickHost());
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    qputenv("ITEMBENCH_FIXTURE_PIDFILE", pidFile.toLocal8Bit());
    qputenv(kMisbehaveVariable, misbehave);

    const IsolatedRunOutcome outcome = runIsolated(requestFor(kMisbehaving));
    qunsetenv("ITEMBENCH_FIXTURE_PIDFILE");
    QCOMPARE(int(outcome.status), status);
    const QList<qint64> started = pidsIn(pidFile);
    QCOMPARE(started.size(), 1);
    QCOMPARE(outcome.leftovers.size(), 1);
    QCOMPARE(outcome.leftovers.constFirst().pid, started.constFirst());
    QCOMPARE(outcome.leftovers.constFirst().command, command);
    QVERIFY(!processExists(started.constFirst()));

    QVERIFY(processExists(spare->pid()));
    const IsolatedRunOutcome spareRun = runIsolated(requestFor(kEchoFixture), std::move(spare));
    QCOMPARE(spareRun.status, IsolatedRunOutcome::Status::Completed);
    QVERIFY(spareRun.leftovers.isEmpty());
}

// The silence a host is allowed before it counts as not responding, on a
// clock the test moves: one millisecond short of the limit it is waited
// for, at the limit the question comes.
void TestItemHostSession::silenceAllowedBeforeNotResponding()
{
    QTemporaryDir dir;
    HostOptions options = quickHost();
    options.notRespondingAfterMs = 1000;
    options.linuxHostProgram = fakeHost(dir, helloBytes(), "sleep 30");
    ManualClock clock;
    ScopedItemClock useClock(clock);
    HostFailure failure;
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, options, &failure);
    QVERIFY(host);

    const std::int64_t silentFrom = clock.steadyMs();
    std::int64_t askedAfter = -1;
    bool askedTooEarly = false;
    options.endWhenNotResponding = [&](int) {
        askedAfter = clock.steadyMs() - silentFrom;
        return true;
    };
    host->setOptions(options);
    // Polled many times at each reading of the clock.
    QObject timers;
    QTimer::singleShot(300, &timers, [&] { clock.advance(options.notRespondingAfterMs - 1); });
    QTimer::singleShot(1200, &timers, [&] {
        askedTooEarly = askedAfter >= 0;
        clock.advance(1);
    });
    // Should the question never come, the wait still ends.
    QTimer::singleShot(20000, &timers, [&] { clock.advance(3600 * 1000); });
    QVERIFY(!host->load(kEchoFixture));
    QCOMPARE(host->failure().kind, HostFailure::Kind::NotResponding);
    QVERIFY(!askedTooEarly);
    QCOMPARE(askedAfter, std::int64_t(options.notRespondingAfterMs));
}

void TestItemHostSession::hostThatDoesNotStartInTime()
{
    QTemporaryDir dir;
    HostOptions options = quickHost();
    options.linuxHostProgram = fakeHost(dir, QByteArray(), "sleep 30");
    options.startTimeoutMs = 300;
    HostFailure failure;
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, options, &failure);
    QVERIFY(!host);
    QCOMPARE(failure.kind, HostFailure::Kind::StartTimedOut);
    QCOMPARE(failure.limitMs, qint64(300));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void TestItemHostSession::textsThatDoNotOutliveTheCall_data()
{
    QTest::addColumn<QByteArray>("misbehave");
    QTest::addColumn<int>("state");
    QTest::newRow("own stack frame") << QByteArray("stacktext@GetMyQuestion") << int(IHP_TEXT_ON_STACK);
    // The last text read, after the host has looked at its stack for three.
    QTest::newRow("own stack frame, last getter") << QByteArray("stacktext@GetMyCorrectAnswer")
                                                  << int(IHP_TEXT_ON_STACK);
    QTest::newRow("freed memory") << QByteArray("freedtext@GetMyQuestion") << int(IHP_TEXT_CHANGED);
}

// Whatever happened to be left in the memory, the verdict is the same
// every time.
void TestItemHostSession::textsThatDoNotOutliveTheCall()
{
    QFETCH(QByteArray, misbehave);
    QFETCH(int, state);
    if (misbehave.startsWith("freedtext"))
        SKIP_FREED_MEMORY_UNDER_ASAN();
    qputenv(kMisbehaveVariable, misbehave);
    const bool last = misbehave.endsWith("@GetMyCorrectAnswer");
    for (int run = 1; run <= 3; ++run) {
        const IsolatedRunOutcome outcome = runIsolated(requestFor(kMisbehaving));
        QCOMPARE(outcome.status, IsolatedRunOutcome::Status::Completed);
        const HostText &misbehaving = last ? outcome.values.correctAnswer : outcome.values.question;
        QCOMPARE(int(misbehaving.state), state);
        if (state == IHP_TEXT_CHANGED)
            QVERIFY(misbehaving.later != misbehaving.text);
        // The other getters returned a static text: not taken for one.
        QCOMPARE(outcome.values.entAnswer.state, std::uint32_t(IHP_TEXT_OK));
    }
}

QTEST_MAIN(TestItemHostSession)
#include "tst_itemhostsession.moc"
