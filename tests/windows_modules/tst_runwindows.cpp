// `itembench run` of Windows modules, as a user runs it: the real
// executable, judged by its output, its standard error and its exit status.
// A Windows module's report equals the Linux module's line by line.
#include "NativeI386.h"
#include "WineHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kItembench = QStringLiteral(ITEMBENCH_PATH);
const QString kLinuxEcho = QStringLiteral(LINUX_ECHO_PATH);
const QString kFixtureDir = QStringLiteral(WINDOWS_FIXTURE_DIR);
const QString kHostDir = QStringLiteral(WINDOWS_HOST_DIR);

QString fixture(const char *name, int bits)
{
    return kFixtureDir + QStringLiteral("/item_fixture_%1_%2.dll").arg(QLatin1String(name)).arg(bits);
}

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// The same inputs for every run, the lesson start included, so that two
// runs can be compared line by line.
const QStringList kInputs = {
    QStringLiteral("--id"),           QStringLiteral("-2147483648"),
    QStringLiteral("--test-type"),    QStringLiteral("2147483647"),
    QStringLiteral("--text"),         QStringLiteral("Вопрос: сколько будет 2 + 2?"),
    QStringLiteral("--image"),        QStringLiteral("картинка.png"),
    QStringLiteral("--movie"),        QStringLiteral(" фильм.avi "),
    QStringLiteral("--script"),       QStringLiteral("сценарий.dll"),
    QStringLiteral("--lesson-type"),  QStringLiteral("1"),
    QStringLiteral("--lesson-start"), QStringLiteral("2025-10-09T11:46:42.500"),
};

Finished itembench(const QStringList &arguments, const QStringList &variables = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ITEMBENCH_FIXTURE_RESULT"));
    for (const QString &variable : variables) {
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kItembench, arguments);
    Finished finished;
    if (!process.waitForStarted(10000) || !process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        finished.err = QStringLiteral("itembench did not finish");
        return finished;
    }
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

} // namespace

class TestRunWindows : public QObject {
    Q_OBJECT

private slots:
    void init();
    void reportEqualsLinuxModule_data();
    void reportEqualsLinuxModule();
    void dialogModuleReportsAsBuiltIn_data();
    void dialogModuleReportsAsBuiltIn();
    void screenshotOfDialogModule_data();
    void screenshotOfDialogModule();
    void screenshotWithoutWindow();
    void failures_data();
    void failures();
    void textsFreedIntoTheModulesOwnHeap_data();
    void textsFreedIntoTheModulesOwnHeap();
    void threadLeftAfterTheRelease_data();
    void threadLeftAfterTheRelease();
    void nothingLeftHoldsTheCallersDescriptors();
};

void TestRunWindows::init()
{
    SKIP_UNLESS_ROW_SIZE_CHOSEN();
}

void TestRunWindows::reportEqualsLinuxModule_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("result");
    QTest::newRow("32-bit") << 32 << QStringLiteral("1");
    QTest::newRow("64-bit") << 64 << QStringLiteral("1");
    QTest::newRow("64-bit, leave") << 64 << QStringLiteral("5");
}

void TestRunWindows::reportEqualsLinuxModule()
{
    QFETCH(int, bits);
    QFETCH(QString, result);
    const QStringList variables = {QStringLiteral("ITEMBENCH_FIXTURE_RESULT=") + result};
    const Finished onWindows = itembench(QStringList{QStringLiteral("run"), fixture("echo", bits)} + kInputs, variables);
    if (bits == 32 && !machineRunsI386Code()) {
        // Nothing 32-bit runs here: said at once, as a library that cannot load.
        QCOMPARE(onWindows.exitCode, 3);
        QVERIFY2(onWindows.err.contains(QStringLiteral("no 32-bit Windows module can run here")), qPrintable(onWindows.err));
        QVERIFY(onWindows.out.isEmpty());
        return;
    }
    QVERIFY2(onWindows.exitCode == 0, qPrintable(onWindows.err));
    const Finished onLinux = itembench(QStringList{QStringLiteral("run"), kLinuxEcho} + kInputs, variables);
    QVERIFY2(onLinux.exitCode == 0, qPrintable(onLinux.err));
    const QStringList windowsLines = onWindows.out.split(u'\n');
    QCOMPARE(windowsLines.size(), 17); // sixteen lines, each ending in a line break
    QCOMPARE(windowsLines, onLinux.out.split(u'\n'));
}

void TestRunWindows::dialogModuleReportsAsBuiltIn_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("lessonType");
    QTest::newRow("ok") << "ok" << "0";
    QTest::newRow("dont-know") << "dont-know" << "0";
    QTest::newRow("leave") << "leave" << "1";
    QTest::newRow("close") << "close" << "2";
}

void TestRunWindows::dialogModuleReportsAsBuiltIn()
{
    QFETCH(QString, answer);
    QFETCH(QString, lessonType);
    const QStringList arguments = {QStringLiteral("--answer"), answer, QStringLiteral("--lesson-type"), lessonType};
    const Finished windows = itembench(QStringList{QStringLiteral("run"), fixture("dialog", 64)} + arguments);
    QVERIFY2(windows.exitCode == 0, qPrintable(windows.err));
    const Finished builtIn = itembench(QStringList{QStringLiteral("run"), QStringLiteral("--built-in")} + arguments);
    QVERIFY2(builtIn.exitCode == 0, qPrintable(builtIn.err));
    QCOMPARE(windows.out.split(u'\n'), builtIn.out.split(u'\n'));
}

void TestRunWindows::screenshotOfDialogModule_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("32-bit") << 32;
    QTest::newRow("64-bit") << 64;
}

void TestRunWindows::screenshotOfDialogModule()
{
    QFETCH(int, bits);
    if (bits == 32 && !machineRunsI386Code())
        QSKIP("this machine runs no 32-bit code");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dialog.png"));
    const Finished run = itembench({QStringLiteral("run"), fixture("dialog", bits), QStringLiteral("--screenshot"), path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QImage picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(run.err));
    // The fixture's window is 593x309 with its frame; the picture is its
    // client area, in which the three buttons lie at y 200 to 225.
    QVERIFY2(picture.width() > 500 && picture.width() <= 593 && picture.height() > 230 && picture.height() <= 309,
             qPrintable(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height())));
    QVERIFY2(run.err.contains(QStringLiteral("screenshot of the item window (%1x%2) saved to %3")
                                  .arg(picture.width()).arg(picture.height()).arg(path)),
             qPrintable(run.err));
    // The buttons are drawn: their edges and captions are dark on the
    // dialog's face, which fills the rest.
    const QRgb face = picture.pixel(5, 5);
    int darkInButtons = 0;
    for (int y = 200; y < 226; ++y)
        for (int x = 383; x < 470; ++x)
            darkInButtons += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
    QVERIFY2(darkInButtons > 50, qPrintable(QString::number(darkInButtons)));
    QCOMPARE(picture.pixel(picture.width() / 2, 100), face);
}

void TestRunWindows::screenshotWithoutWindow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    const Finished run = itembench({QStringLiteral("run"), fixture("echo", 64), QStringLiteral("--screenshot"), path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(!QFile::exists(path));
    QVERIFY2(run.err.contains(QStringLiteral("itembench run: no screenshot: the module showed no item window")),
             qPrintable(run.err));
}

namespace {

// The line of the echo's source that writes through the null pointer, so
// that the named place is checked against the source as it is now.
int faultingLine()
{
    QFile source(QStringLiteral(":/fixture_item_plugin.c"));
    if (!source.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = source.readAll().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains("(uintptr_t)0 = 1;"))
            return int(i + 1);
    }
    return -1;
}

} // namespace

void TestRunWindows::failures_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("said");
    for (int bits : {32, 64}) {
        const QByteArray size = QByteArray::number(bits) + "-bit, ";
        QTest::newRow(size + "access violation in a getter")
            << fixture("fault", bits) << QStringList() << 5
            << QStringList{QStringLiteral("GetMyEntAnswer"), QStringLiteral("c0000005"),
                           QStringLiteral("access violation")};
        // Built with -g: the frame is named from the DLL's DWARF, as a Linux one is.
        QTest::newRow(size + "access violation, debug information")
            << fixture("fault_debug", bits) << QStringList() << 5
            << QStringList{QStringLiteral("access violation (0xC0000005)"),
                           QStringLiteral(", in GetMyEntAnswer (item_fixture_fault_debug_%1.dll+0x").arg(bits),
                           QStringLiteral("fixture_item_plugin.c:%1").arg(faultingLine()),
                           QStringLiteral("#0 GetMyEntAnswer (item_fixture_fault_debug_%1.dll+0x").arg(bits)};
        // The report is built in memory set aside for it: it needs neither
        // the stack that overflowed nor the heap that broke.
        QTest::newRow(size + "stack overflow")
            << fixture("overflow", bits) << QStringList() << 5
            << QStringList{QStringLiteral("stack overflow (0xC00000FD)"), QStringLiteral("PrepareAndShowModal"),
                           QStringLiteral("item_fixture_overflow_%1.dll+0x").arg(bits)};
        QTest::newRow(size + "access violation over a spoilt heap")
            << fixture("spoilt_heap", bits) << QStringList() << 5
            << QStringList{QStringLiteral("access violation (0xC0000005)"), QStringLiteral("GetMyEntAnswer"),
                           QStringLiteral("item_fixture_spoilt_heap_%1.dll+0x").arg(bits)};
        QTest::newRow(size + "missing entry point") << fixture("no_result", bits) << QStringList() << 4
                                                    << QStringList{QStringLiteral("GetMyResult")};
    }
    // Windows says only "module not found"; the import table names the DLL.
    QTest::newRow("64-bit, needs a DLL that is nowhere")
        << fixture("needs_dll", 64) << QStringList() << 3
        << QStringList{QStringLiteral("it needs item_fixture_needed_64.dll, which is not found")};
    QTest::newRow("Windows program, not a DLL") << kHostDir + QStringLiteral("/item-host-64.exe") << QStringList() << 3
                                                << QStringList{QStringLiteral("PE executable, not a DLL")};
    QTest::newRow("no Wine") << fixture("echo", 64) << QStringList{QStringLiteral("ITEMBENCH_WINE=/nonexistent/wine")}
                             << 3 << QStringList{QStringLiteral("need Wine"), QStringLiteral("/nonexistent/wine"),
                                                 QStringLiteral("apt-get install wine wine32:i386 wine64")};
}

void TestRunWindows::failures()
{
    QFETCH(QString, library);
    QFETCH(QStringList, variables);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    const Finished run = itembench({QStringLiteral("run"), library}, variables);
    if (library.endsWith(QStringLiteral("_32.dll")) && !machineRunsI386Code()) {
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains(QStringLiteral("no 32-bit Windows module can run here")), qPrintable(run.err));
        return;
    }
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.out.isEmpty());
    for (const QString &words : said)
        QVERIFY2(run.err.contains(words, Qt::CaseInsensitive), qPrintable(run.err));
    // The exception's code is said once, in the host's description of it.
    if (exitCode == 5 && run.err.contains(QStringLiteral("c0000005"), Qt::CaseInsensitive)) {
        const QString finding = run.err.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(finding.count(QStringLiteral("c0000005"), Qt::CaseInsensitive) == 1, qPrintable(finding));
    }
}

void TestRunWindows::textsFreedIntoTheModulesOwnHeap_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("32-bit, run") << 32 << QStringLiteral("run") << 7;
    QTest::newRow("64-bit, run") << 64 << QStringLiteral("run") << 7;
    QTest::newRow("64-bit, check") << 64 << QStringLiteral("check") << 1;
}

// A heap of the module's own keeps a freed block out of the host's reach;
// the module's next getter reuses it, and the Windows host finds it so.
void TestRunWindows::textsFreedIntoTheModulesOwnHeap()
{
    QFETCH(int, bits);
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QStringList arguments{command, fixture("own_heap", bits)};
    if (command == QLatin1String("check"))
        arguments << QStringLiteral("--only") << QStringLiteral("texts");
    const Finished finished = itembench(arguments);
    if (bits == 32 && !machineRunsI386Code()) {
        QCOMPARE(finished.exitCode, 3);
        return;
    }
    QVERIFY2(finished.exitCode == exitCode, qPrintable(finished.out + finished.err));
    QVERIFY2((finished.out + finished.err)
                 .contains(QStringLiteral("GetMyEntAnswer returned a text that did not outlive the call: \"entered\" at "
                                          "once, \"correct\" when read again")),
             qPrintable(finished.out + finished.err));
}

void TestRunWindows::threadLeftAfterTheRelease_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("32-bit") << 32;
    QTest::newRow("64-bit") << 64;
}

// A thread the DLL left running after its release runs code that is gone:
// the Windows host counts it as the Linux host does.
void TestRunWindows::threadLeftAfterTheRelease()
{
    QFETCH(int, bits);
    const Finished finished = itembench({QStringLiteral("run"), fixture("leaves_thread", bits)});
    if (bits == 32 && !machineRunsI386Code()) {
        QCOMPARE(finished.exitCode, 3);
        return;
    }
    QVERIFY2(finished.exitCode == 7, qPrintable(finished.err));
    QVERIFY2(finished.err.contains(QStringLiteral("the module left 1 thread running after DestroyMyDLGForm and its release")),
             qPrintable(finished.err));
}

namespace {

// The pipe a process has as descriptor fd ("pipe:[N]"), empty when none.
QString pipeOf(qint64 pid, int fd)
{
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
    return target.contains(QStringLiteral("pipe:")) ? target : QString();
}

// The processes that have one of the pipes among their descriptors 0 to 2.
QStringList holdersOf(const QStringList &pipes)
{
    QStringList holders;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.isEmpty() || !pid.front().isDigit())
            continue;
        for (int fd = 0; fd <= 2; ++fd) {
            const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
            if (!target.isEmpty() && pipes.contains(QFileInfo(target).fileName())) {
                QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
                commandLine.open(QIODevice::ReadOnly);
                holders << pid + QLatin1Char(' ') + QString::fromLocal8Bit(commandLine.readAll().replace('\0', ' '));
            }
        }
    }
    return holders;
}

// How many processes have the prefix in their environment.
int processesOfPrefix(const QString &prefix)
{
    const QByteArray wanted = "WINEPREFIX=" + QFile::encodeName(prefix);
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!pid.isEmpty() && pid.front().isDigit() && environment.open(QIODevice::ReadOnly)
            && environment.readAll().split('\0').contains(wanted))
            ++count;
    }
    return count;
}

} // namespace

// Wine's server, desktop and services outlive a run. Whoever reads
// itembench's output through a pipe must see its end when itembench exits:
// none of them may have been given the caller's standard input, output or
// error. In a prefix of its own, so that this run is the one that starts them.
void TestRunWindows::nothingLeftHoldsTheCallersDescriptors()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const QString prefix = dataHome.filePath(QStringLiteral("itembench/wine"));
    QVERIFY(QDir().mkpath(QFileInfo(prefix).absolutePath()));
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), winePrefixPath(), prefix}), 0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    process.setProcessEnvironment(environment);
    process.start(kItembench, {QStringLiteral("run"), fixture("echo", 64)});
    QVERIFY(process.waitForStarted(10000));
    const QStringList pipes = {pipeOf(process.processId(), 0), pipeOf(process.processId(), 1),
                               pipeOf(process.processId(), 2)};
    QVERIFY2(!pipes.contains(QString()), qPrintable(pipes.join(u' ')));
    QVERIFY(process.waitForFinished(300000));
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, errors.constData());
    QVERIFY(process.readAllStandardOutput().startsWith("OK - "));

    // Wine's processes of the prefix are up now, and hold none of them.
    const int lingering = processesOfPrefix(prefix);
    const QStringList holders = holdersOf(pipes);

    QProcessEnvironment wine = wineEnvironment();
    wine.insert(QStringLiteral("WINEPREFIX"), prefix);
    for (const char *option : {"-k", "-w"}) {
        QProcess server;
        server.setProcessEnvironment(wine);
        server.start(findWine().server, {QLatin1String(option)});
        server.waitForFinished(30000);
    }
    QVERIFY2(lingering > 0, "no Wine process of the prefix outlived the run");
    QVERIFY2(holders.isEmpty(), qPrintable(holders.join(u'\n')));
}

QTEST_MAIN(TestRunWindows)
#include "tst_runwindows.moc"
