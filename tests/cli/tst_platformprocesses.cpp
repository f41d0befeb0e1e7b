// `itembench run` and `check` under the displays CI jobs use: xvfb-run
// without a session bus, an X server of the job's own, and a session bus
// made for the job. What the toolkit's own start-up brings (a session bus
// started on demand) is not the module's; what a module starts still is.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kItembench = QStringLiteral(ITEMBENCH_PATH);
const QString kItemModule = QStringLiteral(ITEM_MODULE_PLUGIN_PATH);
const QString kMisbehaving = QStringLiteral(FIXTURE_MISBEHAVING_PATH);

struct Finished {
    int exitCode = -1;
    QString err;
    QByteArray transcript(const QStringList &command) const
    {
        return (command.join(u' ') + QStringLiteral("\nexit %1\n").arg(exitCode) + err).toUtf8();
    }
};

Finished finish(const QStringList &command, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(command.constFirst(), command.mid(1));
    Finished finished;
    if (!process.waitForStarted(10000) || !process.waitForFinished(100000)) {
        process.kill();
        process.waitForFinished();
        finished.err = QStringLiteral("did not finish");
        return finished;
    }
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

enum class Display { XvfbRun, OwnXServer, SessionBus };

} // namespace

class TestPlatformProcesses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void onlyWhatTheModuleStartsIsNamed_data();
    void onlyWhatTheModuleStartsIsNamed();

private:
    QProcess xServer_;
    QString display_;
};

void TestPlatformProcesses::initTestCase()
{
    // Without a program that starts a session bus on demand nothing is
    // started, and there is nothing to tell apart.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty())
        QSKIP("dbus-launch is not installed (Debian: dbus-x11): no session bus is started on demand here");
    for (const char *program : {"xvfb-run", "Xvfb", "dbus-run-session"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(program))));
    }
    // The server writes its display number once it takes connections.
    xServer_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1024x768x24")});
    QVERIFY(xServer_.waitForStarted(10000));
    QByteArray number;
    while (!number.contains('\n') && xServer_.waitForReadyRead(10000))
        number += xServer_.readAllStandardOutput();
    QVERIFY2(number.contains('\n'), "Xvfb gave no display number");
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

void TestPlatformProcesses::cleanupTestCase()
{
    if (xServer_.state() != QProcess::NotRunning) {
        xServer_.terminate();
        xServer_.waitForFinished(5000);
    }
}

void TestPlatformProcesses::onlyWhatTheModuleStartsIsNamed_data()
{
    QTest::addColumn<Display>("display");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named"); // what the leftover line names; empty: no such line

    const QStringList run{QStringLiteral("run"), kItemModule, QStringLiteral("--answer"), QStringLiteral("ok")};
    const QStringList check{QStringLiteral("check"), kItemModule, QStringLiteral("--only"),
                            QStringLiteral("exports,destroy,processes")};
    const QStringList forking{QStringLiteral("run"), kMisbehaving, QStringLiteral("--answer"), QStringLiteral("ok")};
    const QString daemon = QStringLiteral("the module left 1 process running after its host ended, now ended: sleep 301 (pid ");
    QTest::newRow("xvfb-run: run") << Display::XvfbRun << run << 0 << QString();
    QTest::newRow("xvfb-run: check") << Display::XvfbRun << check << 0 << QString();
    QTest::newRow("xvfb-run: a module that forks") << Display::XvfbRun << forking << 7 << daemon;
    QTest::newRow("X server: run") << Display::OwnXServer << run << 0 << QString();
    QTest::newRow("X server: check") << Display::OwnXServer << check << 0 << QString();
    QTest::newRow("X server: a module that forks") << Display::OwnXServer << forking << 7 << daemon;
    QTest::newRow("session bus: run") << Display::SessionBus << run << 0 << QString();
    QTest::newRow("session bus: check") << Display::SessionBus << check << 0 << QString();
}

void TestPlatformProcesses::onlyWhatTheModuleStartsIsNamed()
{
    QFETCH(Display, display);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, named);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // The user's bus in the runtime folder would be found without an address.
    QTemporaryDir runtime;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // The toolkit's platform for a display, as a job without settings gets it.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_MISBEHAVE"), QStringLiteral("daemon@PrepareAndShowModal"));
    QStringList command = QStringList{kItembench} + arguments;
    switch (display) {
    case Display::XvfbRun:
        environment.remove(QStringLiteral("DISPLAY"));
        command = QStringList{QStringLiteral("xvfb-run"), QStringLiteral("-a")} + command;
        break;
    case Display::OwnXServer:
        environment.insert(QStringLiteral("DISPLAY"), display_);
        break;
    case Display::SessionBus:
        environment.insert(QStringLiteral("DISPLAY"), display_);
        command = QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--")} + command;
        break;
    }
    Finished finished = finish(command, environment);
    // xvfb-run itself exits 5 now and then when it cannot remove its own
    // temporary folder after the command (seen under a loaded CI machine):
    // that says nothing about the command, whose run is tried once more.
    if (display == Display::XvfbRun
        && finished.err.contains(QLatin1String("xvfb-run: error: problem while cleaning up temporary directory")))
        finished = finish(command, environment);
    QVERIFY2(finished.exitCode == exitCode, finished.transcript(command));
    if (named.isEmpty())
        QVERIFY2(!finished.err.contains(QLatin1String("running after")), finished.transcript(command));
    else
        QVERIFY2(finished.err.contains(named), finished.transcript(command));
}

QTEST_GUILESS_MAIN(TestPlatformProcesses)
#include "tst_platformprocesses.moc"
