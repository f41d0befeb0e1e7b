// SIGTERM, SIGINT and SIGHUP sent to the running bench: it closes its window
// as the user would, so the settings are saved, and ends with status 0; in
// the middle of a library run too, whose host it ends. `itembench run` and
// `itembench check` stopped the same way end their item hosts (and check
// its workers) and exit with 128 + the signal's number.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>

#include <sys/stat.h>

namespace {

// Settings that differ from what the bench writes: a hand-made section the
// save drops and only one of the twelve entries. Only a save turns them
// into kSavedFile.
const QByteArray kStartFile = "[Handmade]\nKey=1\n\n[SpinEdit1]\nValue=7\n";
const QByteArray kSavedFile = "[fnMyDLLFN]\nfnMyDLLFN=\n\n"
                              "[SpinEdit1]\nValue=7\n\n"
                              "[SpinEdit2]\nValue=0\n\n"
                              "[LEText]\nText=\n\n"
                              "[LETestImageFN]\nText=\n\n"
                              "[LETestSoundFN]\nText=\n\n"
                              "[LETestMovieFN]\nText=\n\n"
                              "[SEAnswersType]\nValue=0\n\n"
                              "[SEWeightTest]\nValue=0\n\n"
                              "[SESecondsTO]\nValue=0\n\n"
                              "[LEMyScript]\nText=\n\n"
                              "[SEiCurSecForTO]\nValue=0\n";

// How long a process that was sent a signal may take to end. Generous for
// a loaded machine or an instrumented build; what is tested is that it
// ends, not how fast.
constexpr int kEndWithinMs = 30000;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether signalNumber is in one of the masks of /proc/<pid>/status:
// "SigCgt" (a handler is installed), "SigIgn" (ignored).
bool signalInMask(qint64 pid, const QByteArray &mask, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(mask + ':'))
            return (line.mid(mask.size() + 1).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

// Whether pid names a process that has not ended (a zombie has).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && line.mid(nameEnd + 2, 1) != "Z";
}

// The direct children of pid.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : file.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                children << child.trimmed().toLongLong();
        }
    }
    return children;
}

// The item hosts whose waiting window was shown, as the fixture notes
// them in a file; they are killed at the end whatever the test found, so
// that a failure leaves nothing running.
struct ShownWindows {
    QString path;

    QList<qint64> hostPids() const
    {
        QList<qint64> pids;
        for (const QByteArray &line : readFile(path).split('\n')) {
            bool ok = false;
            const qint64 pid = line.toLongLong(&ok);
            if (ok && pid > 0)
                pids << pid;
        }
        return pids;
    }

    ~ShownWindows()
    {
        for (qint64 pid : hostPids()) {
            if (processRuns(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }
};

void endProcess(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

// A copy of the bench in a folder of its own, so that its settings file
// (beside the executable) belongs to the test.
struct BenchCopy {
    QTemporaryDir folder;
    QString executable = folder.filePath(QStringLiteral("itembench"));
    QString settings = folder.filePath(QStringLiteral("itembench.ini"));
    QProcess process;

    bool prepare(const QByteArray &settingsContent)
    {
        return folder.isValid() && QFile::copy(QStringLiteral(ITEMBENCH_PATH), executable)
            && QFile::setPermissions(executable, QFile::permissions(QStringLiteral(ITEMBENCH_PATH)))
            && writeFile(settings, settingsContent);
    }

    ~BenchCopy() { endProcess(process); }
};

// The <error> elements of a JUnit file as "type: message" lines; empty
// with *problem set when the file is missing or no well-formed XML.
QStringList junitErrors(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("no JUnit file at %1").arg(path);
        return {};
    }
    QStringList errors;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("error"))
            errors << xml.attributes().value(QLatin1String("type")).toString() + QStringLiteral(": ")
                    + xml.attributes().value(QLatin1String("message")).toString();
    }
    if (xml.hasError()) {
        *problem = QStringLiteral("%1: %2").arg(path, xml.errorString());
        return {};
    }
    return errors;
}

} // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signalClosesAndSaves_data();
    void signalClosesAndSaves();
    void signalDuringLibraryRun_data();
    void signalDuringLibraryRun();
    void runStoppedBySignal_data();
    void runStoppedBySignal();
    void checkStoppedBySignal();
    void cancelledJobLeavesJUnit_data();
    void cancelledJobLeavesJUnit();
    void failedSaveIsReportedWithoutWaiting();
    void ignoredHangupStaysIgnored();
};

void TestTerminationSignals::initTestCase()
{
    // The bench inherits what this process ignores; a suite started as a
    // background job ignores SIGINT.
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current;
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            std::signal(signalNumber, SIG_DFL);
    }
}

void TestTerminationSignals::signalClosesAndSaves_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestTerminationSignals::signalClosesAndSaves()
{
    QFETCH(int, signalNumber);
    BenchCopy bench;
    QVERIFY(bench.prepare(kStartFile));

    bench.process.start(bench.executable, {});
    QVERIFY2(bench.process.waitForStarted(), qPrintable(bench.process.errorString()));
    const qint64 pid = bench.process.processId();
    QTRY_VERIFY_WITH_TIMEOUT(signalInMask(pid, "SigCgt", signalNumber), 30000);

    QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
    QVERIFY2(bench.process.waitForFinished(30000), "the bench did not end on the signal");
    QCOMPARE(bench.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bench.process.exitCode(), 0);
    QCOMPARE(readFile(bench.settings), kSavedFile);
}

void TestTerminationSignals::signalDuringLibraryRun_data()
{
    signalClosesAndSaves_data();
}

// The bench in the middle of a library run of a module whose window waits
// for a person: the run's host is ended, the window closes as the user
// would close it, which saves the inputs, and the bench exits.
void TestTerminationSignals::signalDuringLibraryRun()
{
    QFETCH(int, signalNumber);
    BenchCopy bench;
    QByteArray settings = kStartFile;
    settings.replace("[Handmade]", "[fnMyDLLFN]\nfnMyDLLFN=" FIXTURE_WAITING_WINDOW_PATH "\n\n[Handmade]");
    QVERIFY(bench.prepare(settings));
    ShownWindows shown{bench.folder.filePath(QStringLiteral("shown"))};

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Presses "Форма из DLL" as soon as the window is up.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FIXTURE_PRESS_LIBRARY_RUN_PATH));
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_SHOWN"), shown.path);
    bench.process.setProcessEnvironment(environment);
    bench.process.start(bench.executable, {});
    QVERIFY2(bench.process.waitForStarted(), qPrintable(bench.process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.hostPids().isEmpty(), kEndWithinMs);
    const qint64 host = shown.hostPids().first();
    QVERIFY(processRuns(host));

    QCOMPARE(::kill(pid_t(bench.process.processId()), signalNumber), 0);
    QVERIFY2(bench.process.waitForFinished(kEndWithinMs), "the bench did not end on the signal during a run");
    QCOMPARE(bench.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bench.process.exitCode(), 0);
    QByteArray saved = kSavedFile;
    saved.replace("fnMyDLLFN=\n", "fnMyDLLFN=" FIXTURE_WAITING_WINDOW_PATH "\n");
    QCOMPARE(readFile(bench.settings), saved);
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(host), kEndWithinMs);
}

void TestTerminationSignals::runStoppedBySignal_data()
{
    signalClosesAndSaves_data();
}

// `itembench run` of a window that waits for a person: the host is ended,
// the run is reported as stopped, and the status is 128 + the signal.
void TestTerminationSignals::runStoppedBySignal()
{
    QFETCH(int, signalNumber);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ShownWindows shown{folder.filePath(QStringLiteral("shown"))};
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_SHOWN"), shown.path);
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral(ITEMBENCH_PATH),
              {QStringLiteral("run"), QStringLiteral(FIXTURE_WAITING_WINDOW_PATH), QStringLiteral("--answer"),
               QStringLiteral("wait"), QStringLiteral("--seconds"), QStringLiteral("600")});
    QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.hostPids().isEmpty(), kEndWithinMs);
    const qint64 host = shown.hostPids().first();

    QCOMPARE(::kill(pid_t(run.processId()), signalNumber), 0);
    const bool ended = run.waitForFinished(kEndWithinMs);
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    endProcess(run);
    QVERIFY2(ended, "itembench run did not end on the signal");
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 128 + signalNumber);
    const QString expected = QStringLiteral("itembench run: the run was stopped by SIG%1 in PrepareAndShowModal; "
                                            "the item host was ended")
                                 .arg(QLatin1String(sigabbrev_np(signalNumber)));
    QVERIFY2(errors.contains(expected), qPrintable(errors));
    QVERIFY(!processRuns(host));
}

// `itembench check`, one check at a time: the check under way is stopped
// with its worker and host, the one after it is not made, both are
// reported, and the status is 128 + the signal.
void TestTerminationSignals::checkStoppedBySignal()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ShownWindows shown{folder.filePath(QStringLiteral("shown"))};
    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_SHOWN"), shown.path);
    check.setProcessEnvironment(environment);
    check.start(QStringLiteral(ITEMBENCH_PATH),
                {QStringLiteral("check"), QStringLiteral(FIXTURE_WAITING_WINDOW_PATH), QStringLiteral("--only"),
                 QStringLiteral("item-limit,destroy"), QStringLiteral("--jobs"), QStringLiteral("1"),
                 QStringLiteral("--timeout"), QStringLiteral("600")});
    QVERIFY2(check.waitForStarted(), qPrintable(check.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.hostPids().isEmpty(), kEndWithinMs);
    const qint64 host = shown.hostPids().first();
    const QList<qint64> workers = childrenOf(check.processId());
    QCOMPARE(workers.size(), 1);

    QCOMPARE(::kill(pid_t(check.processId()), SIGTERM), 0);
    const bool ended = check.waitForFinished(kEndWithinMs);
    const QString report = QString::fromUtf8(check.readAllStandardOutput());
    const QString errors = QString::fromUtf8(check.readAllStandardError());
    endProcess(check);
    for (qint64 worker : workers) {
        if (processRuns(worker))
            ::kill(pid_t(worker), SIGKILL);
    }
    QVERIFY2(ended, "itembench check did not end on the signal");
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QCOMPARE(check.exitCode(), 128 + SIGTERM);
    QVERIFY2(report.contains(QStringLiteral("item-limit: failed \u2014 stopped by SIGTERM before it ended")),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("destroy: failed \u2014 not run: stopped by SIGTERM")), qPrintable(report));
    QVERIFY2(errors.contains(QStringLiteral("itembench check: stopped by SIGTERM")), qPrintable(errors));
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(host), kEndWithinMs);
    for (qint64 worker : workers)
        QVERIFY(!processRuns(worker));
}

void TestTerminationSignals::cancelledJobLeavesJUnit_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("run SIGTERM") << QStringLiteral("run") << int(SIGTERM);
    QTest::newRow("run SIGINT") << QStringLiteral("run") << int(SIGINT);
    QTest::newRow("check SIGTERM") << QStringLiteral("check") << int(SIGTERM);
    QTest::newRow("check SIGINT") << QStringLiteral("check") << int(SIGINT);
}

// A CI system that cancels the job still gets a JUnit file it can read:
// what was known, and the run or check under way as an error that says it
// was cancelled and by which signal. The status is still 128 + the signal.
void TestTerminationSignals::cancelledJobLeavesJUnit()
{
    QFETCH(QString, command);
    QFETCH(int, signalNumber);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ShownWindows shown{folder.filePath(QStringLiteral("shown"))};
    const QString junit = folder.filePath(QStringLiteral("results.xml"));
    QProcess job;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_SHOWN"), shown.path);
    job.setProcessEnvironment(environment);
    QStringList arguments{command, QStringLiteral(FIXTURE_WAITING_WINDOW_PATH), QStringLiteral("--junit"), junit};
    if (command == QLatin1String("run"))
        arguments << QStringLiteral("--answer") << QStringLiteral("wait") << QStringLiteral("--seconds")
                  << QStringLiteral("600");
    else
        arguments << QStringLiteral("--only") << QStringLiteral("item-limit") << QStringLiteral("--timeout")
                  << QStringLiteral("600");
    job.start(QStringLiteral(ITEMBENCH_PATH), arguments);
    QVERIFY2(job.waitForStarted(), qPrintable(job.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.hostPids().isEmpty(), kEndWithinMs);

    QCOMPARE(::kill(pid_t(job.processId()), signalNumber), 0);
    const bool ended = job.waitForFinished(kEndWithinMs);
    const QString errors = QString::fromUtf8(job.readAllStandardError());
    endProcess(job);
    QVERIFY2(ended, "the job did not end on the signal");
    QCOMPARE(job.exitCode(), 128 + signalNumber);
    QString problem;
    const QStringList cases = junitErrors(junit, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral("\n") + errors));
    const QString expected = QStringLiteral("cancelled: cancelled by SIG%1").arg(QLatin1String(sigabbrev_np(signalNumber)));
    QVERIFY2(cases.size() == 1 && cases.first().startsWith(expected), qPrintable(cases.join(u'\n')));
}

// A message box that nobody may be there to answer (a logout, a kill from a
// script) must not keep the process alive: the message goes to standard
// error and the bench ends all the same.
void TestTerminationSignals::failedSaveIsReportedWithoutWaiting()
{
    BenchCopy bench;
    QVERIFY(bench.prepare(kStartFile));
    QVERIFY(::chmod(QFile::encodeName(bench.settings).constData(), 0444) == 0);

    bench.process.start(bench.executable, {});
    QVERIFY2(bench.process.waitForStarted(), qPrintable(bench.process.errorString()));
    const qint64 pid = bench.process.processId();
    QTRY_VERIFY_WITH_TIMEOUT(signalInMask(pid, "SigCgt", SIGTERM), 30000);

    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY2(bench.process.waitForFinished(30000), "the bench did not end on the signal");
    QCOMPARE(bench.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bench.process.exitCode(), 0);
    const QString errors = QString::fromUtf8(bench.process.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Ошибка SaveMyParam(") + bench.settings + QStringLiteral(")")),
             qPrintable(errors));
    QCOMPARE(readFile(bench.settings), kStartFile);
}

// Started with SIGHUP ignored (nohup), the bench outlives its terminal.
void TestTerminationSignals::ignoredHangupStaysIgnored()
{
    BenchCopy bench;
    QVERIFY(bench.prepare(kStartFile));

    std::signal(SIGHUP, SIG_IGN);
    bench.process.start(bench.executable, {});
    std::signal(SIGHUP, SIG_DFL);
    QVERIFY2(bench.process.waitForStarted(), qPrintable(bench.process.errorString()));
    const qint64 pid = bench.process.processId();
    QTRY_VERIFY_WITH_TIMEOUT(signalInMask(pid, "SigCgt", SIGTERM), 30000);
    // The kernel drops an ignored signal, so this is all there is to see.
    QVERIFY(signalInMask(pid, "SigIgn", SIGHUP));
    QVERIFY(!signalInMask(pid, "SigCgt", SIGHUP));

    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY(bench.process.waitForFinished(30000));
    QCOMPARE(bench.process.exitCode(), 0);
    QCOMPARE(readFile(bench.settings), kSavedFile);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
