// Every file `run` and `check` write, under the one rule for outputs: a
// FIFO or a device is written through and stays what it is, a FIFO nobody
// reads is given up, a folder and the module under test are never outputs,
// and nothing planted inside a report folder is written through.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// An exitCode of -1 means the process crashed or did not finish in time. It matches none of the
// exact codes the tests expect, and the tests that only ask for a nonzero code also look for a
// message in err.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray transcript() const
    {
        // The number is filled in before out and err are appended, so a percent sign in the
        // program's output is not taken for a placeholder.
        return (QStringLiteral("exit %1\n").arg(exitCode) + out + QStringLiteral("--- stderr:\n") + err).toUtf8();
    }
};

// Runs the program to its end and collects both streams. Each entry of variables has the form
// NAME=value and is added to the inherited environment, replacing a variable of the same name.
Finished itembench(const QStringList &arguments, const QStringList &variables = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The name is what precedes the first equals sign and the value is all that follows it, so
    // A=b=c sets A to b=c.
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ITEMBENCH_PATH), arguments);
    Finished finished;
    if (!process.waitForStarted(10000) || !process.waitForFinished(90000)) {
        // kill() does not wait for the process to end; the second wait does, so that the QProcess
        // is not destroyed while its child still runs.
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

// Uses lstat, so a symbolic link is reported as a link and not as what it points to. The result is
// 0 when the path cannot be examined, which equals none of the types compared below.
mode_t fileType(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// Gives empty bytes for a file that cannot be opened as well as for an empty one. Opening a FIFO
// without a writer would block here, so check fileType first where one may be left.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A copy of a module of the build, so that a fault here harms only the copy.
QString copyOf(const QString &module, const QTemporaryDir &folder)
{
    // The copy keeps the module's file name and lives only as long as folder does. An empty result
    // means the copy failed, and callers must check for it.
    const QString copy = folder.filePath(QFileInfo(module).fileName());
    return QFile::copy(module, copy) ? copy : QString();
}

// The command that writes the output at path, with module as its module.
QStringList commandFor(const QString &output, const QString &path, const QString &module)
{
    if (output == QLatin1String("run --junit"))
        return {"run", module, "--junit", path};
    if (output == QLatin1String("check --junit"))
        return {"check", "--only", "exports", "--junit", path, module};
    return {"run", module, "--answer", "ok", "--screenshot", path};
}

} // namespace

// Qt Test calls each _data slot first, then runs the slot of the same name once per row. Each run
// makes its own temporary folder, so rows share no files.
class TestOutputPolicy : public QObject {
    Q_OBJECT

private slots:
    void everyOutputOneRule_data();
    void everyOutputOneRule();
    void verdictThatCannotReachStandardOutput_data();
    void verdictThatCannotReachStandardOutput();
    void nothingInAReportFolderIsWrittenThrough_data();
    void nothingInAReportFolderIsWrittenThrough();
};

void TestOutputPolicy::everyOutputOneRule_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("target"); // read fifo, unread fifo, full device, folder, the module
    // Three outputs times five targets give 15 rows, with names such as "run --junit: read fifo".
    // The strings must match those compared in commandFor and in the test, where an unknown one
    // falls into the last branch.
    for (const char *output : {"run --junit", "check --junit", "run --screenshot"}) {
        for (const char *target : {"read fifo", "unread fifo", "full device", "folder", "the module"})
            QTest::addRow("%s: %s", output, target) << output << target;
    }
}

void TestOutputPolicy::everyOutputOneRule()
{
    QFETCH(QString, output);
    QFETCH(QString, target);
    QTemporaryDir folder;
    const QString module = copyOf(output.endsWith(QLatin1String("--screenshot")) ? QStringLiteral(ITEM_MODULE_PLUGIN_PATH)
                                                                                  : QStringLiteral(FIXTURE_PLUGIN_PATH),
                                  folder);
    QVERIFY(!module.isEmpty());
    // Read before the program runs, so that the comparison at the end shows whether the run
    // changed the module.
    const QByteArray moduleBytes = fileBytes(module);
    QString path = folder.filePath(QStringLiteral("out"));
    int reader = -1;
    if (target == QLatin1String("read fifo") || target == QLatin1String("unread fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (target == QLatin1String("read fifo")) {
            // Without O_NONBLOCK this open would wait for a writer, which is started only later.
            // The descriptor stays open during the run, so the program finds a reader. Nothing is
            // read until it has exited, so the whole output has to fit into the pipe's buffer.
            reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        }
    } else if (target == QLatin1String("full device")) {
        // A device node of this test's own (1,7: the full device), so that
        // no device of the system is at stake.
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
            QSKIP("making a device node needs root");
    } else if (target == QLatin1String("folder")) {
        path = folder.path();
    } else {
        path = module;
    }

    // The wait of 1 second reappears in the message expected for the unread FIFO ("within 1 s");
    // change both together.
    const Finished finished = itembench(commandFor(output, path, module), {"ITEMBENCH_OUTPUT_WAIT_SECONDS=1"});
    // For "check --junit" the command is check and the option is --junit, so messages are expected
    // to begin with "itembench check: ".
    const QString command = output.section(u' ', 0, 0);
    const QString option = output.section(u' ', 1, 1);
    const QString prefix = QStringLiteral("itembench %1: ").arg(command);
    const QString seeHelp = command == QLatin1String("check") ? QStringLiteral(" (see itembench check --help)") : QString();

    if (target == QLatin1String("read fifo")) {
        QVERIFY2(finished.exitCode == 0, finished.transcript());
        // An output put in place by renaming a new file over the path would leave a regular file
        // here.
        QCOMPARE(fileType(path), mode_t(S_IFIFO));
        QByteArray received(1 << 20, '\0');
        // One read is enough, since only the first bytes are compared. It returns 0 if nothing was
        // written and the writer is gone; the unused rest of received stays zero and does not
        // disturb startsWith.
        const ssize_t n = ::read(reader, received.data(), size_t(received.size()));
        ::close(reader);
        QVERIFY(n > 0);
        QVERIFY(received.startsWith(option == QLatin1String("--junit") ? QByteArray("<?xml") : QByteArray("\x89PNG")));
    } else if (target == QLatin1String("unread fifo")) {
        QVERIFY2(finished.exitCode != 0, finished.transcript());
        QVERIFY2(finished.err.contains(prefix + QStringLiteral("cannot write %1: nobody opened the FIFO to read it "
                                                                "within 1 s")
                                                    .arg(path)),
                 finished.transcript());
        QCOMPARE(fileType(path), mode_t(S_IFIFO));
    } else if (target == QLatin1String("full device")) {
        QVERIFY2(finished.exitCode != 0, finished.transcript());
        QVERIFY2(finished.err.contains(prefix + QStringLiteral("cannot write %1: No space left on device").arg(path)),
                 finished.transcript());
        QCOMPARE(fileType(path), mode_t(S_IFCHR));
    } else {
        // Refused before any work is done.
        const QString why = target == QLatin1String("folder")
            ? QStringLiteral("%1 is a folder").arg(path)
            : QStringLiteral("%1 is the module under test; no output is written over it").arg(path);
        QVERIFY2(finished.exitCode == 2, finished.transcript());
        QCOMPARE(finished.out, QString());
        // The whole of standard error is compared, not just a part. For check --junit on a folder
        // it is "itembench check: --junit: PATH is a folder (see itembench check --help)", with
        // the real path for PATH.
        QCOMPARE(finished.err.trimmed(), prefix + option + QStringLiteral(": ") + why + seeHelp);
        QCOMPARE(fileBytes(module), moduleBytes);
    }
}

void TestOutputPolicy::verdictThatCannotReachStandardOutput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QString>("why");
    for (const char *command : {"run", "check"}) {
        // Writes to /dev/full fail for lack of space, while >&- starts the program with no
        // standard output at all. The two need different reasons in the message.
        QTest::addRow("%s: full device", command) << command << ">/dev/full" << "No space left on device";
        QTest::addRow("%s: closed", command) << command << ">&-" << "it is closed";
    }
}

void TestOutputPolicy::verdictThatCannotReachStandardOutput()
{
    QFETCH(QString, command);
    QFETCH(QString, redirection);
    QFETCH(QString, why);
    const QString only = command == QLatin1String("check") ? QStringLiteral("--only exports") : QString();
    QProcess shell;
    // A shell is used because QProcess would give the program a working pipe as its standard
    // output. After -c and the script, the next arguments become $0 and $1, so the paths need no
    // quoting of their own. The closed case of check runs as: "$0" check "$1" --format json --only
    // exports >&-
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                            QStringLiteral("\"$0\" %1 \"$1\" --format json %2 %3")
                                                .arg(command, only, redirection),
                                            QStringLiteral(ITEMBENCH_PATH), QStringLiteral(FIXTURE_PLUGIN_PATH)});
    QVERIFY(shell.waitForFinished(90000));
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    // The shell's exit code is that of the one command it ran.
    QVERIFY2(shell.exitCode() == 8, qPrintable(err));
    QCOMPARE(err.trimmed(), QStringLiteral("itembench %1: cannot write the report to standard output: %2").arg(command, why));
}

void TestOutputPolicy::nothingInAReportFolderIsWrittenThrough_data()
{
    QTest::addColumn<QString>("planted"); // what is put in the report folder beforehand
    QTest::newRow("a link as the page") << "link page";
    QTest::newRow("a FIFO as the page") << "fifo page";
    QTest::newRow("a link as a module's folder") << "link folder";
    QTest::newRow("the module as the page") << "module page";
}

// Plants one thing in the report folder, runs check, and then looks both at the report and at the
// elsewhere folder, which the links lead to and which must stay untouched.
void TestOutputPolicy::nothingInAReportFolderIsWrittenThrough()
{
    QFETCH(QString, planted);
    QTemporaryDir folder;
    const QString modules = folder.filePath(QStringLiteral("modules"));
    const QString report = folder.filePath(QStringLiteral("report"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(modules) && QDir().mkpath(report) && QDir().mkpath(elsewhere));
    // This file name is also part of the report's folder name, 0001-libitem_fixture_plugin.so,
    // planted and expected below, so a change here has to be made there too.
    const QString module = QDir(modules).filePath(QStringLiteral("libitem_fixture_plugin.so"));
    QVERIFY(QFile::copy(QStringLiteral(FIXTURE_PLUGIN_PATH), module));
    const QString victim = QDir(elsewhere).filePath(QStringLiteral("precious.txt"));
    QVERIFY(writeFile(victim, "precious"));

    QStringList arguments{"check", "--only", "exports", "--report", report};
    QString page = QDir(report).filePath(QStringLiteral("index.html"));
    if (planted == QLatin1String("link page")) {
        // The first argument is what the link points to and the second is the link itself, so
        // writing through the page would overwrite precious.txt.
        QVERIFY(QFile::link(victim, page));
        arguments << module;
    } else if (planted == QLatin1String("fifo page")) {
        QCOMPARE(::mkfifo(QFile::encodeName(page).constData(), 0600), 0);
        arguments << module;
    } else if (planted == QLatin1String("link folder")) {
        // A folder of modules gets a folder per module in the report.
        QVERIFY(QFile::link(elsewhere, QDir(report).filePath(QStringLiteral("0001-libitem_fixture_plugin.so"))));
        arguments << modules;
    } else {
        // The module checked lives where the page would go.
        QVERIFY(QFile::remove(module));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURE_PLUGIN_PATH), page));
        arguments << page;
    }
    // Taken from the build's module and not from the copy, since the copy in modules is removed in
    // the last case.
    const QByteArray moduleBytes = fileBytes(QStringLiteral(FIXTURE_PLUGIN_PATH));

    const Finished finished = itembench(arguments, {"ITEMBENCH_OUTPUT_WAIT_SECONDS=1"});
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
    // Unchanged contents of precious.txt would not reveal a page written beside it through the
    // linked folder; the listing does.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"precious.txt"});
    if (planted == QLatin1String("link folder")) {
        QVERIFY2(finished.exitCode == 8, finished.transcript());
        QVERIFY2(finished.err.contains(QStringLiteral("0001-libitem_fixture_plugin.so is a symbolic link, not a "
                                                      "folder; nothing is written through it")),
                 finished.transcript());
    } else if (planted == QLatin1String("module page")) {
        // The module is met inside the report folder here, and the code is 8, whereas
        // everyOutputOneRule expects 2 when an option names the module directly.
        QVERIFY2(finished.exitCode == 8, finished.transcript());
        QVERIFY2(finished.err.contains(QStringLiteral("%1 is the module under test").arg(page)), finished.transcript());
        QCOMPARE(fileBytes(page), moduleBytes);
    } else {
        // The page took the planted thing's place.
        QVERIFY2(finished.exitCode == 0, finished.transcript());
        // Has to come before fileBytes: if the FIFO were still there, this comparison ends the
        // test instead of letting the read block.
        QCOMPARE(fileType(page), mode_t(S_IFREG));
        QVERIFY(fileBytes(page).contains("<html"));
    }
}

// Provides a main with a QCoreApplication, so the test itself needs no display. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOutputPolicy)
#include "tst_outputpolicy.moc"
