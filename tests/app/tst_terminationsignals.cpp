// SIGTERM, SIGINT and SIGHUP sent to the running bench: it closes its window
// as the user would, so the settings are saved, and ends with status 0.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

    ~BenchCopy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signalClosesAndSaves_data();
    void signalClosesAndSaves();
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
