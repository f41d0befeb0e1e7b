// `itembench run`, started as a user starts it, against a module that
// leaves processes behind, returns texts that do not outlive the call, or
// whose host does not start in time.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "UnderSanitizer.h"

#include <QLibrary>

#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The fixture paths are macros set outside this code. This module takes its orders from the
// environment that misbehaving() builds, not from the command line.
const QString kMisbehaving = QStringLiteral(FIXTURE_MISBEHAVING_PATH);

// What a run left behind. The exit code stays -1 unless the program ended normally, so a run that
// hung, failed to start or was killed by a signal cannot match an expected status.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
    // Bytes rather than a QString, because QVERIFY2 wants a C string and a QByteArray converts to
    // one by itself. Both streams are shown, since a failed check on one is often explained by the
    // other.
    QByteArray transcript() const { return (out + QStringLiteral("--- stderr:\n") + err).toUtf8(); }
};

// A request is written as what@where, and several are joined by commas, as in
// "child@PrepareAndShowModal,segv@PrepareAndShowModal". The rest of the caller's environment is
// passed on unchanged.
QProcessEnvironment misbehaving(const QByteArray &request, const QString &pidFile = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_MISBEHAVE"), QString::fromLatin1(request));
    // Without a path the variable is not set here, so a test that wants to read process ids back
    // has to give one.
    if (!pidFile.isEmpty())
        environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_PIDFILE"), pidFile);
    return environment;
}

// Runs a program to its end and collects both streams. It blocks the calling thread, so a test
// that has to serve the program meanwhile cannot use it.
Finished run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished finished;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        // Reached when the start fails as well as when a limit passes. Waiting after the kill
        // reaps the process before the QProcess is destroyed, and any output it had written is
        // dropped for the fixed text.
        process.kill();
        process.waitForFinished();
        finished.err = QStringLiteral("did not finish");
        return finished;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so death by a signal is
    // reported as -1.
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

Finished itembench(const QStringList &arguments, const QProcessEnvironment &environment)
{
    return run(QStringLiteral(ITEMBENCH_PATH), arguments, environment);
}

// Reads one process id per line. A file that cannot be opened gives an empty list, which the
// callers catch by checking the size before they use the first entry.
QList<qint64> pidsIn(const QString &path)
{
    QFile file(path);
    QList<qint64> pids;
    if (file.open(QIODevice::ReadOnly)) {
        // A final newline leaves an empty last piece: "41\n" splits into "41" and "", and only the
        // first becomes an id.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                pids << line.trimmed().toLongLong();
        }
    }
    return pids;
}

bool processExists(qint64 pid)
{
    // Signal 0 delivers nothing and only checks that the process is there. An error other than
    // ESRCH, such as EPERM, still means that it exists, and so does a zombie nobody has reaped.
    // Ids of 0 or below are ruled out first, because kill() takes them to mean process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// A server on the loopback that takes connections and drops them at once:
// whoever asks it learns nothing, and learns it without waiting.
class RefusingServer {
public:
    RefusingServer()
    {
        // Non-blocking, so that connections() can empty the queue without waiting for a client.
        // Close-on-exec keeps the socket out of the programs the test starts.
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr *>(&address), size) != 0
            || ::listen(socket_, 16) != 0
            || ::getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        // The address was bound with port 0, which lets the kernel choose a free port, and
        // getsockname() reads back which one. Any earlier failure returns before this line and
        // leaves port_ at 0.
        port_ = ntohs(address.sin_port);
    }
    ~RefusingServer()
    {
        if (socket_ >= 0)
            ::close(socket_);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    RefusingServer(const RefusingServer &) = delete;
    RefusingServer &operator=(const RefusingServer &) = delete;

    // In host byte order, ready for a URL; 0 means that the server could not be set up.
    int port() const { return port_; }
    // Takes what came since; how many connections that was, all told.
    int connections()
    {
        // Ends at the first accept that fails, normally because the queue is empty. The total
        // carries over between calls: two clients now and one later give 2, then 3.
        for (int client; (client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ::close(client);
            ++connections_;
        }
        return connections_;
    }

private:
    int socket_ = -1;
    int port_ = 0;
    int connections_ = 0;
};

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the one it is named after. Each test starts its own process and keeps no state in the
// object, so none depends on another.
class TestRunHostFaults : public QObject {
    Q_OBJECT

private slots:
    void leftoverProcessesAreEndedAndNamed();
    void crashThatLeavesAProcess();
    void pipeEndsWithTheRun();
    void textsThatDoNotOutliveTheCall_data();
    void textsThatDoNotOutliveTheCall();
    void textsInTheModulesOwnHeap_data();
    void textsInTheModulesOwnHeap();
    void hostThatDoesNotStartInTime();
    void crashNamesAskNoServerUnlessTold_data();
    void crashNamesAskNoServerUnlessTold();
};

void TestRunHostFaults::leftoverProcessesAreEndedAndNamed()
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    const Finished finished = itembench({QStringLiteral("run"), kMisbehaving, QStringLiteral("--answer"), QStringLiteral("ok")},
                                        misbehaving("daemon@PrepareAndShowModal", pidFile));
    // Status 7 is also what the tests of short-lived texts expect; a crash gives 5 and a host that
    // starts too late gives 6.
    QVERIFY2(finished.exitCode == 7, finished.transcript());
    const QList<qint64> started = pidsIn(pidFile);
    // Has to come before constFirst(), which must not be called on an empty list.
    QCOMPARE(started.size(), 1);
    QVERIFY2(finished.err.contains(QStringLiteral("the module left 1 process running after its host ended, now ended: "
                                                  "sleep 301 (pid %1)")
                                       .arg(started.constFirst())),
             finished.transcript());
    // The message alone would only show that the tool claims to have ended the process; this asks
    // the system.
    QVERIFY(!processExists(started.constFirst()));
}

// The first finding gives the status, whatever its code: a crash is a
// crash, though what the module left running is listed after it.
void TestRunHostFaults::crashThatLeavesAProcess()
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    const Finished finished = itembench({QStringLiteral("run"), kMisbehaving, QStringLiteral("--answer"), QStringLiteral("ok")},
                                        misbehaving("child@PrepareAndShowModal,segv@PrepareAndShowModal", pidFile));
    QVERIFY2(finished.exitCode == 5, finished.transcript());
    const QList<qint64> started = pidsIn(pidFile);
    QCOMPARE(started.size(), 1);
    // indexOf() gives -1 for a text that is missing. With the crash at 0 and no leftover line,
    // left is -1 and the check below fails, so it covers both presence and order.
    const qsizetype crash = finished.err.indexOf(QStringLiteral("the module crashed in PrepareAndShowModal: signal 11 (SIGSEGV"));
    const qsizetype left = finished.err.indexOf(QStringLiteral("the module left 1 process running after its host ended, "
                                                               "now ended: sleep 302 (pid %1)")
                                                    .arg(started.constFirst()));
    QVERIFY2(crash >= 0 && left > crash, finished.transcript());
    QVERIFY(!processExists(started.constFirst()));
}

// What the module started held the pipe open for its lifetime.
void TestRunHostFaults::pipeEndsWithTheRun()
{
    QElapsedTimer clock;
    clock.start();
    // The shell takes the arguments after the script as $0 and $1, so the paths need no quoting
    // inside it. tail ends only when every writer has closed the pipe: a surviving "sleep 301"
    // that held it would outlast the 60 seconds run() allows.
    const Finished finished = run(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("\"$0\" run \"$1\" --answer ok 2>&1 | tail -1"),
                                   QStringLiteral(ITEMBENCH_PATH), kMisbehaving},
                                  misbehaving("daemon@PrepareAndShowModal,child@DestroyMyDLGForm"));
    // A pipeline's status is that of its last command, so this 0 comes from tail and says nothing
    // about itembench's own status.
    QVERIFY2(finished.exitCode == 0, finished.transcript());
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    // Because of 2>&1 and tail -1, out holds just the last line of the report, so the leftovers
    // must be named there. Which of the two is named first is left open.
    const QString last = finished.out.trimmed();
    QVERIFY2(last.contains(QStringLiteral("the module left 2 processes running after its host ended, now ended: "))
                 && last.contains(QStringLiteral("sleep 301 (pid ")) && last.contains(QStringLiteral("sleep 302 (pid ")),
             finished.transcript());
}

void TestRunHostFaults::textsThatDoNotOutliveTheCall_data()
{
    // Each message stops at the opening quote, because what is read from memory that is already
    // gone cannot be predicted.
    QTest::addColumn<QByteArray>("misbehave");
    QTest::addColumn<QString>("message");
    QTest::newRow("own stack frame") << QByteArray("stacktext@GetMyQuestion")
                                     << QStringLiteral("GetMyQuestion returned a pointer into the calling thread's "
                                                       "stack, a text gone once the call returned (it read \"");
    QTest::newRow("freed memory") << QByteArray("freedtext@GetMyEntAnswer")
                                  << QStringLiteral("GetMyEntAnswer returned a text that did not outlive the call: \"");
}

// Every run fails, not only those where the memory happened to be reused.
void TestRunHostFaults::textsThatDoNotOutliveTheCall()
{
    QFETCH(QByteArray, misbehave);
    QFETCH(QString, message);
    // Only the row with freed memory may be skipped; the stack row does not reach the macro.
    if (misbehave.startsWith("freedtext"))
        SKIP_FREED_MEMORY_UNDER_ASAN();
    const Finished finished = itembench({QStringLiteral("run"), kMisbehaving, QStringLiteral("--repeat"), QStringLiteral("4")},
                                        misbehaving(misbehave));
    QVERIFY2(finished.exitCode == 7, finished.transcript());
    // One finding for each of the four repeats, so a single run that slipped through would show as
    // 3.
    QCOMPARE(finished.err.count(message), 4);
    QVERIFY2(finished.err.contains(QStringLiteral(": 4 contract; exit status 7")), finished.transcript());
}

void TestRunHostFaults::textsInTheModulesOwnHeap_data()
{
    // Both rows run the same command on different libraries. The second guards against false
    // findings: a text that is kept has to pass with status 0.
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("freed") << QStringLiteral(FIXTURE_OWN_HEAP_PATH) << 7;
    QTest::newRow("kept") << QStringLiteral(FIXTURE_OWN_HEAP_KEPT_PATH) << 0;
}

// A heap of the module's own keeps a freed block as it was, out of reach
// of the host's heap: the module's next getter is what reuses it. A text
// that it keeps, in the same heap, is no finding.
void TestRunHostFaults::textsInTheModulesOwnHeap()
{
    QFETCH(QString, library);
    QFETCH(int, exitCode);
    const Finished finished = itembench({QStringLiteral("run"), library, QStringLiteral("--text"), QStringLiteral("asked"),
                                         QStringLiteral("--repeat"), QStringLiteral("2")},
                                        QProcessEnvironment::systemEnvironment());
    QVERIFY2(finished.exitCode == exitCode, finished.transcript());
    if (exitCode == 0)
        return;
    // Two repeats, hence two findings for each getter.
    for (const char *getter : {"GetMyQuestion", "GetMyScriptForReturn", "GetMyEntAnswer", "GetMyCorrectAnswer"})
        QVERIFY2(finished.err.count(QLatin1String(getter) + QStringLiteral(" returned a text that did not outlive the call: \"")) == 2,
                 finished.transcript());
    // The finding quotes two readings of the same pointer: "entered" straight after the call and
    // "correct" later, which shows that the block was reused in between.
    QVERIFY2(finished.err.contains(QStringLiteral("GetMyEntAnswer returned a text that did not outlive the call: \"entered\" at once, \"correct\"")),
             finished.transcript());
}

void TestRunHostFaults::hostThatDoesNotStartInTime()
{
    // The host is held back for half a second before it can greet; a
    // fast machine's host would otherwise win a limit this short.
    QProcessEnvironment environment = misbehaving(QByteArray());
    // The preload is set in itembench's own environment, so it applies to itembench as well as to
    // processes that inherit that environment.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FIXTURE_SLOW_HOST_START_PATH));
    const Finished finished = itembench({QStringLiteral("run"), kMisbehaving, QStringLiteral("--host-start-ms"),
                                         QStringLiteral("100"), QStringLiteral("--not-responding-ms"), QStringLiteral("25")},
                                        environment);
    QVERIFY2(finished.exitCode == 6, finished.transcript());
    // The limit is given as 100 milliseconds and reported in seconds, as 0.1 s.
    QVERIFY2(finished.err.contains(QStringLiteral("itembench run: the item host did not start within 0.1 s")),
             finished.transcript());
}

void TestRunHostFaults::crashNamesAskNoServerUnlessTold_data()
{
    // DEBUGINFOD_URLS points at the test's server in both rows; only the variable that permits
    // asking differs.
    QTest::addColumn<bool>("asked");
    QTest::newRow("DEBUGINFOD_URLS alone") << false;
    QTest::newRow("ITEMBENCH_DEBUGINFOD=1") << true;
}

// The names of a crash's frames come from this machine: a debuginfod
// server, which may keep the report waiting, is asked only when asked for.
// The C library's frames (abort) have no debug information here to be found.
void TestRunHostFaults::crashNamesAskNoServerUnlessTold()
{
    QFETCH(bool, asked);
    // Without the client library the row that expects a connection could never see one. The other
    // row needs no library and still runs.
    if (asked && !QLibrary(QStringLiteral("debuginfod"), 1).load())
        QSKIP("no debuginfod client on this machine to ask a server");
    RefusingServer server;
    // Port 0 means that the server did not come up, and the row expecting no connection would then
    // pass without proving anything.
    QVERIFY(server.port() > 0);
    // A fresh cache, so that an answer stored by an earlier run cannot take the place of a
    // request.
    QTemporaryDir cache;
    QProcessEnvironment environment = misbehaving("abort@PrepareAndShowModal");
    environment.insert(QStringLiteral("DEBUGINFOD_URLS"), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    environment.insert(QStringLiteral("DEBUGINFOD_CACHE_PATH"), cache.path());
    environment.insert(QStringLiteral("DEBUGINFOD_TIMEOUT"), QStringLiteral("10"));
    // Removed first, so that a value inherited from the tester's shell cannot switch asking on in
    // the row that expects none.
    environment.remove(QStringLiteral("ITEMBENCH_DEBUGINFOD"));
    if (asked)
        environment.insert(QStringLiteral("ITEMBENCH_DEBUGINFOD"), QStringLiteral("1"));
    // Started by hand instead of through run(), which would block here and leave the server's
    // connections waiting.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ITEMBENCH_PATH), {QStringLiteral("run"), kMisbehaving});
    QVERIFY(process.waitForStarted(10000));
    // Connections are taken while it runs, so that none waits on us.
    QTRY_VERIFY_WITH_TIMEOUT((server.connections(), process.state() == QProcess::NotRunning), 120000);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Proves that a crash was reported at all; otherwise a run that never crashed would also count
    // as one that asked no server.
    QVERIFY2(err.contains(QStringLiteral("SIGABRT")), qPrintable(err));
    // Calls connections() once more, to count clients that arrived after the last poll of the loop
    // above.
    QCOMPARE(server.connections() > 0, asked);
}

// The guiless main creates a QCoreApplication, so no display is needed, while QProcess still has
// the event loop it relies on. The moc output is included below because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestRunHostFaults)
#include "tst_runhostfaults.moc"
