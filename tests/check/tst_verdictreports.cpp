// What the commands leave for a CI job, run as a CI job runs them: the
// files they write and what they do to the thing at the path, a verdict in
// every report format whatever went wrong, JUnit as report viewers read
// it, a run that cannot go on for ever, and words a user can act on.
#include "CheckProcess.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Outcome of one itembench process. The default exitCode of -1 stays when the process did not
// start, overran its wait or died from a signal, so it can never be mistaken for a status the
// command returned. rawErr keeps standard error before the UTF-8 decoding, for tests that look at
// single bytes.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray rawErr;
    qint64 wallMs = 0;
    // Empty parts are dropped, so the newline that ends a message adds no entry: one line of
    // output compares equal to a list of one string. It also means that blank lines go unnoticed.
    QStringList errLines() const { return err.split(u'\n', Qt::SkipEmptyParts); }
    QByteArray transcript() const { return (out + QStringLiteral("--- stderr:\n") + err).toUtf8(); }
};

// The two fixture variables change how the fixture modules behave, so values set in the caller's
// shell are removed here. All the rest is inherited, the locale included.
QProcessEnvironment plainEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"ITEMBENCH_FIXTURE_RESULT", "ITEMBENCH_FIXTURE_MISBEHAVE"})
        environment.remove(QLatin1String(variable));
    return environment;
}

// Runs the command to its end and returns what it printed. waitMs bounds the wait, so a command
// that hangs comes back with exitCode -1 and a fixed text in err, and the caller's comparison of
// the status fails instead of the whole test standing still.
Finished itembench(const QStringList &arguments, const QProcessEnvironment &environment = plainEnvironment(),
                   int waitMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(ITEMBENCH_PATH), arguments);
    Finished finished;
    if (!process.waitForStarted(10000) || !process.waitForFinished(waitMs)) {
        // A process that never started ends up here too. After the kill a second wait lets the
        // child really end before the QProcess goes out of scope.
        process.kill();
        process.waitForFinished();
        finished.err = QStringLiteral("itembench did not finish");
        return finished;
    }
    // The clock was started before the process, so wallMs includes start-up and is an upper bound
    // for any duration the command reports about itself.
    finished.wallMs = clock.elapsed();
    // exitCode() means nothing after a crash, so a death by signal is mapped to -1.
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.rawErr = process.readAllStandardError();
    finished.err = QString::fromUtf8(finished.rawErr);
    return finished;
}

// Built on plainEnvironment(), so the variable given here is the only fixture setting in force,
// whatever the caller's shell holds.
QProcessEnvironment withVariable(const QString &name, const QString &value)
{
    QProcessEnvironment environment = plainEnvironment();
    environment.insert(name, value);
    return environment;
}

// A command that passes quickly, with its JUnit file at path.
QStringList passingCommand(const QString &command, const QString &junitPath)
{
    // The two commands are given their arguments in different orders: the library comes before the
    // options for run and after them for check, which is also held to the one check "exports".
    if (command == QLatin1String("run"))
        return {"run", FIXTURE_PLUGIN_PATH, "--junit", junitPath};
    return {"check", "--only", "exports", "--junit", junitPath, FIXTURE_PLUGIN_PATH};
}

// The whole input is parsed, not just its start: a report cut off half-way ends in a reader error
// and gives false. Empty input gives false as well.
bool isJUnitDocument(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    bool suite = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Once a <testsuite> start tag has been seen the flag stays true through the rest of the
        // loop.
        suite = suite || (xml.isStartElement() && xml.name() == QLatin1String("testsuite"));
    }
    return suite && !xml.hasError();
}

// Uses lstat, not stat, so a symbolic link is reported as a link and not as the file it points to.
// Returns 0 when nothing is at the path, which matches none of the types the tests compare with.
mode_t fileType(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// A device node of this test's own, so that no device of the system is at
// stake: 1,3 is the null device, 1,7 the full one.
bool makeDevice(const QString &path, unsigned minor)
{
    // mknod for a character device needs privileges. The callers take false as a reason to skip
    // the row, not as a failure.
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, minor)) == 0;
}

// What one JUnit file says, as a viewer reads it.
struct JUnitReport {
    // Attributes are stored by name, so if a document held several suites, the values of a later
    // one would replace those of an earlier one.
    QMap<QString, QString> suite; // the <testsuite> attributes
    struct Case {
        QString name, className, time;
        // An empty verdict is a case that passed: no failure, error or skipped element was found
        // in it.
        QString verdict; // "", failure, error, skipped
        QString type, message, body;
    };
    QList<Case> cases;
    bool wellFormed = false;
};

// Walks the start tags in document order. A failure, error or skipped element belongs to the
// <testcase> last opened, so it is written into the last entry of cases; one that comes before any
// case is ignored.
JUnitReport readJUnit(const QByteArray &bytes)
{
    JUnitReport report;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("testsuite")) {
            for (const QXmlStreamAttribute &attribute : attributes)
                report.suite.insert(attribute.name().toString(), attribute.value().toString());
        } else if (xml.name() == QLatin1String("testcase")) {
            // The values follow the order in which Case declares its fields: name, className and
            // time, then four empty ones for verdict, type, message and body. Reordering the
            // fields would silently mix them up.
            report.cases.append({attributes.value("name").toString(), attributes.value("classname").toString(),
                                 attributes.value("time").toString(), {}, {}, {}, {}});
        } else if (!report.cases.isEmpty()
                   && (xml.name() == QLatin1String("failure") || xml.name() == QLatin1String("error")
                       || xml.name() == QLatin1String("skipped"))) {
            JUnitReport::Case &testCase = report.cases.last();
            testCase.verdict = xml.name().toString();
            testCase.type = attributes.value("type").toString();
            testCase.message = attributes.value("message").toString();
            // Moves the reader on to the element's end tag, and the loop carries on from there.
            // SkipChildElements leaves out nested elements, which would otherwise count as a parse
            // error.
            testCase.body = xml.readElementText(QXmlStreamReader::SkipChildElements);
        }
    }
    // Only known once the loop has run to the end, as a document that breaks off is noticed at its
    // last byte. What was read before the error stays in the report, so callers check wellFormed
    // first.
    report.wellFormed = !xml.hasError();
    return report;
}

// A file that is missing or cannot be opened gives empty bytes. Both XML readers above treat those
// as malformed, so a report that was never written fails the test without a check of its own.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text that is not JSON, or whose top level is not an object, gives an empty object.
QJsonObject jsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data supplies the rows for the slot
// with the same name without that ending, so the two must be renamed together.
class TestVerdictReports : public QObject {
    Q_OBJECT

private slots:
    void junitTargets_data();
    void junitTargets();
    void junitTargetThatCannotTakeIt_data();
    void junitTargetThatCannotTakeIt();
    void verdictWhateverWentWrong_data();
    void verdictWhateverWentWrong();
    void checkJUnitAsViewersReadIt_data();
    void checkJUnitAsViewersReadIt();
    void runJUnitAsViewersReadIt_data();
    void runJUnitAsViewersReadIt();
    void runEndsOnItsDefaultLimit();
    void settingsThatAreNoFile_data();
    void settingsThatAreNoFile();
    void numbersTooLarge_data();
    void numbersTooLarge();
    void nulInTheSettingsLibraryPath();
    void cppExceptionIsNamed();
    void refusedValidStart();
    void threadsLeftAfterTheRelease_data();
    void threadsLeftAfterTheRelease();
    void myScriptWithoutLocale_data();
    void myScriptWithoutLocale();
    void codePageErrors_data();
    void codePageErrors();
};

void TestVerdictReports::junitTargets_data()
{
    // The column names and types must match the QFETCH lines of the test, which look them up by
    // name at run time.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target"); // new, regular, link, fifo, device
    // Two commands times five targets give ten rows, named like "run: fifo".
    for (const char *command : {"run", "check"}) {
        for (const char *target : {"new", "regular", "link", "fifo", "device"})
            QTest::addRow("%s: %s", command, target) << command << target;
    }
}

void TestVerdictReports::junitTargets()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.xml"));
    const QString real = folder.filePath(QStringLiteral("real.xml"));
    // Opened only for the FIFO row, and read and closed there after the command has ended.
    int reader = -1;
    if (target == QLatin1String("regular")) {
        QFile file(path);
        // The old text is not XML, so a report that was not replaced in full would not parse
        // afterwards.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old report") > 0);
    } else if (target == QLatin1String("link")) {
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old report") > 0);
        // Closed before the command starts, so that the old text is on disk and not still in this
        // process's buffer.
        file.close();
        // path becomes the link and real the file it points to; the command is only told about
        // path.
        QVERIFY(QFile::link(real, path));
    } else if (target == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // A reader is there first, as a CI step that pipes the report on.
        reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        // Without O_NONBLOCK the open would wait for a writer, and the writer is started further
        // down in this same function. With the reader in place, the command's own open for writing
        // need not wait either.
        QVERIFY(reader >= 0);
    } else if (target == QLatin1String("device")) {
        if (!makeDevice(path, 3))
            QSKIP("making a device node needs root");
    }

    // The call returns after the command has ended, so nobody drains the FIFO while it is being
    // written. The report has to fit into the pipe's buffer, or the command would block until the
    // helper kills it.
    const Finished finished = itembench(passingCommand(command, path));
    QVERIFY2(finished.exitCode == 0, finished.transcript());

    if (target == QLatin1String("fifo")) {
        QCOMPARE(fileType(path), mode_t(S_IFIFO));
        QByteArray received(1 << 16, '\0');
        // By now the writer is gone: with nothing written the read returns 0 at once, which the
        // check for n > 0 catches.
        const ssize_t n = ::read(reader, received.data(), size_t(received.size()));
        ::close(reader);
        QVERIFY(n > 0);
        // Cut to what was received. The NUL bytes left over from the 65536 byte buffer would
        // otherwise follow the root element and make the XML malformed.
        received.resize(n);
        QVERIFY2(isJUnitDocument(received), received.constData());
    } else if (target == QLatin1String("device")) {
        // The null device keeps nothing that could be read back. What can be seen is that the node
        // is still a device and was not replaced by a regular file.
        QCOMPARE(fileType(path), mode_t(S_IFCHR));
    } else if (target == QLatin1String("link")) {
        // The link stays; what it points to is the report now.
        QCOMPARE(fileType(path), mode_t(S_IFLNK));
        QVERIFY(isJUnitDocument(fileBytes(real)));
    } else {
        // Reached by both "new" and "regular": the outcome must be the same whether or not a file
        // was there before.
        QCOMPARE(fileType(path), mode_t(S_IFREG));
        QVERIFY(isJUnitDocument(fileBytes(path)));
    }
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(),
             target == QLatin1String("link") ? 2 : 1);
}

void TestVerdictReports::junitTargetThatCannotTakeIt_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target"); // folder, full device, stdout
    for (const char *command : {"run", "check"}) {
        for (const char *target : {"folder", "full device", "stdout"})
            QTest::addRow("%s: %s", command, target) << command << target;
    }
}

// The module itself passes in each row, so an exit code other than 0 comes from the report's
// target alone.
void TestVerdictReports::junitTargetThatCannotTakeIt()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("full"));
    if (target == QLatin1String("folder"))
        path = folder.path();
    else if (target == QLatin1String("stdout"))
        path = QStringLiteral("/dev/stdout");
    else if (!makeDevice(path, 7))
        QSKIP("making a device node needs root");

    const Finished finished = itembench(passingCommand(command, path));
    const QString prefix = QStringLiteral("itembench %1: ").arg(command);
    if (target == QLatin1String("folder")) {
        // Refused before any work is done.
        QCOMPARE(finished.exitCode, 2);
        // The empty standard output is what shows that the refusal came before the module was run
        // or checked.
        QCOMPARE(finished.out, QString());
        // check adds a pointer to its help and run does not. For check the line reads "itembench
        // check: --junit: PATH is a folder (see itembench check --help)".
        QCOMPARE(finished.errLines(), QStringList{prefix + QStringLiteral("--junit: %1 is a folder").arg(path)
                                                  + (command == QLatin1String("check")
                                                         ? QStringLiteral(" (see itembench check --help)")
                                                         : QString())});
        QVERIFY(QFileInfo(path).isDir());
    } else if (target == QLatin1String("stdout")) {
        // The report follows the text on the caller's standard output.
        QVERIFY2(finished.exitCode == 0, finished.transcript());
        const qsizetype xmlStart = finished.out.indexOf(QStringLiteral("<?xml"));
        // Greater than 0, not just found: -1 would mean no XML at all, and 0 that the command's
        // text did not come before it.
        QVERIFY2(xmlStart > 0, finished.transcript());
        QVERIFY2(isJUnitDocument(finished.out.mid(xmlStart).toUtf8()), finished.transcript());
    } else {
        // Written through to the device, which refuses it: said, with the
        // status of a report that could not be written, and the device is
        // still one.
        QCOMPARE(finished.exitCode, 8);
        // Looks for the message within the output, as other lines may stand beside it. The path is
        // filled into the second string only, before the prefix is joined on.
        QVERIFY2(finished.err.contains(prefix + QStringLiteral("cannot write %1: No space left on device").arg(path)),
                 finished.transcript());
        QCOMPARE(fileType(path), mode_t(S_IFCHR));
    }
}

void TestVerdictReports::verdictWhateverWentWrong_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict"); // the JUnit element of the case that says why
    for (const char *command : {"run", "check"}) {
        // Three ways to have no usable module: a path where nothing is, a file that exists but is
        // source text, and a library that lacks an entry point. The first two share exit code 3,
        // the last has 4.
        QTest::addRow("%s: no file", command) << command << "/nonexistent/libitem.so" << 3 << "error";
        QTest::addRow("%s: no library", command) << command << THIS_SOURCE_FILE << 3 << "error";
        QTest::addRow("%s: entry point missing", command) << command << FIXTURE_NO_RESULT_PATH << 4 << "failure";
    }
}

// Asks for JSON on standard output and JUnit in a file from the same run, and expects both to be
// complete although the module could not be used.
void TestVerdictReports::verdictWhateverWentWrong()
{
    QFETCH(QString, command);
    QFETCH(QString, library);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    QTemporaryDir folder;
    const QString junit = folder.filePath(QStringLiteral("report.xml"));
    // One second of slack, so that a timestamp with a coarser resolution than this clock does not
    // appear to lie before the start.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const Finished finished = itembench({command, library, "--format", "json", "--junit", junit});
    QVERIFY2(finished.exitCode == exitCode, finished.transcript());

    const QJsonObject json = jsonObject(finished.out);
    QVERIFY2(!json.isEmpty(), finished.transcript());
    // A missing or non-numeric member reads as -1, which no row expects. The usual default of 0
    // would look like a pass.
    QCOMPARE(json["exitCode"].toInt(-1), exitCode);
    QCOMPARE(json["itembench"].toString(), QStringLiteral(ITEMBENCH_VERSION));
    const QDateTime timestamp = QDateTime::fromString(json["timestamp"].toString(), Qt::ISODateWithMs);
    QVERIFY2(timestamp.isValid() && timestamp >= before && timestamp <= QDateTime::currentDateTimeUtc(),
             qPrintable(json["timestamp"].toString()));

    const JUnitReport report = readJUnit(fileBytes(junit));
    QVERIFY(report.wellFormed);
    // Collects the verdict of each case that neither passed nor was skipped. Comparing with a list
    // of one demands exactly one such case: a second error caused by the first would make the list
    // too long.
    QStringList verdicts;
    for (const JUnitReport::Case &testCase : report.cases) {
        if (!testCase.verdict.isEmpty() && testCase.verdict != QLatin1String("skipped")) {
            verdicts << testCase.verdict;
            QVERIFY(!testCase.message.isEmpty());
        }
    }
    QCOMPARE(verdicts, QStringList{verdict});
}

void TestVerdictReports::checkJUnitAsViewersReadIt_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("check");   // the one that fails
    QTest::addColumn<QString>("verdict"); // of that check
    QTest::addColumn<QString>("message"); // a part of its message
    // The crash counts as an error and the broken contract as a failure, though check ends with
    // exit code 1 for both.
    QTest::newRow("crash: error") << FAULTY_GETTER_CRASH << "texts" << "error" << "SIGSEGV";
    QTest::newRow("broken contract: failure") << FAULTY_NULL_TEXT << "texts" << "failure" << "null pointer";
    // Ended by the bench when its limit had long passed: what the check
    // found, not a run cut short.
    QTest::newRow("window past its limit: failure") << FAULTY_IGNORES_ITEM_LIMIT << "item-limit" << "failure"
                                                     << "did not end by itself";
}

void TestVerdictReports::checkJUnitAsViewersReadIt()
{
    QFETCH(QString, library);
    QFETCH(QString, check);
    QFETCH(QString, verdict);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString junit = folder.filePath(QStringLiteral("report.xml"));
    // Local time with a second of slack: a run started at 12:00:05.800 and stamped 12:00:05 would
    // otherwise seem to precede its own start. With the slack the bound is 12:00:04.800.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Checks that take a while each, side by side.
    const Finished finished = itembench(
        {"check", "--only", "exports,destroy,start-date,reload," + check, "--junit", junit, library});
    QVERIFY2(finished.exitCode == 1, finished.transcript());

    const JUnitReport report = readJUnit(fileBytes(junit));
    QVERIFY(report.wellFormed);
    // The four fixed checks plus the one from the row. None of the rows names one of the four, so
    // the total is always five.
    QCOMPARE(report.cases.size(), 5);
    // Each module's cases under a class of their own, so that merged
    // reports of several modules keep them apart.
    const QString moduleClass = QFileInfo(library).fileName().replace(u'.', u'_');
    double longestCase = 0;
    for (const JUnitReport::Case &testCase : report.cases) {
        // For a library named libitem.so the class is libitem_so. The dot is replaced because in a
        // class name it separates packages.
        QCOMPARE(testCase.className, moduleClass);
        longestCase = std::max(longestCase, testCase.time.toDouble());
    }
    const auto found = std::find_if(report.cases.cbegin(), report.cases.cend(),
                                    [&](const JUnitReport::Case &testCase) { return testCase.name == check; });
    // Must come before the next line, which dereferences the iterator.
    QVERIFY(found != report.cases.cend());
    const JUnitReport::Case failing = *found;
    QCOMPARE(failing.verdict, verdict);
    QVERIFY2(failing.message.contains(message), qPrintable(failing.message));
    // The body has to add something to the message, not repeat it.
    QVERIFY(failing.body != failing.message);
    // The counts are those of the cases; a crash is never a failure.
    int errors = 0, failures = 0;
    for (const JUnitReport::Case &testCase : report.cases) {
        // The comparison yields 0 or 1, so the sum is the number of cases with that verdict.
        errors += testCase.verdict == QLatin1String("error");
        failures += testCase.verdict == QLatin1String("failure");
    }
    QCOMPARE(report.suite.value("errors"), QString::number(errors));
    QCOMPARE(report.suite.value("failures"), QString::number(failures));
    // In a row that expects an error there must be no failure, and the other way round, so the
    // four passing checks may not add a verdict of the other kind.
    QCOMPARE(verdict == QLatin1String("error") ? failures : errors, 0);

    // The suite's time is the wall time of the command, not the sum of
    // checks that ran at the same time.
    const double suiteSeconds = report.suite.value("time").toDouble();
    // Two bounds on the suite's time: it cannot be shorter than its longest case nor longer than
    // the whole command. Two checks of 2 s side by side would sum to 4 s, which the upper bound
    // rejects if the command took 2.5 s.
    QVERIFY2(suiteSeconds >= longestCase && suiteSeconds <= finished.wallMs / 1000.0,
             qPrintable(QStringLiteral("suite %1 s, longest case %2 s, command %3 ms")
                            .arg(suiteSeconds)
                            .arg(longestCase)
                            .arg(finished.wallMs)));
    const QDateTime timestamp = QDateTime::fromString(report.suite.value("timestamp"), Qt::ISODate);
    QVERIFY2(timestamp.isValid() && timestamp >= before && timestamp <= QDateTime::currentDateTime(),
             qPrintable(report.suite.value("timestamp")));
    QVERIFY(!report.suite.value("hostname").isEmpty());
}

void TestVerdictReports::runJUnitAsViewersReadIt_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("type");
    // The value names what the fixture does and in which call: a segmentation fault in
    // PrepareAndShowModal.
    QTest::newRow("crash: error") << FIXTURE_MISBEHAVING_PATH << "ITEMBENCH_FIXTURE_MISBEHAVE"
                                  << "segv@PrepareAndShowModal" << "error" << "crashed";
    QTest::newRow("broken contract: failure") << FIXTURE_PLUGIN_PATH << "ITEMBENCH_FIXTURE_RESULT" << "3"
                                              << "failure" << "contract";
    // The control row: the same fixture as above with another result, and neither verdict nor type
    // expected.
    QTest::newRow("passed") << FIXTURE_PLUGIN_PATH << "ITEMBENCH_FIXTURE_RESULT" << "1" << "" << "";
}

void TestVerdictReports::runJUnitAsViewersReadIt()
{
    QFETCH(QString, library);
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, verdict);
    QFETCH(QString, type);
    QTemporaryDir folder;
    const QString junit = folder.filePath(QStringLiteral("report.xml"));
    const Finished finished = itembench({"run", library, "--junit", junit}, withVariable(variable, value));
    // The rows end with different exit codes, so this only rules out a command that hung or died
    // itself. A module's crash must not take the command down with it.
    QVERIFY2(finished.exitCode >= 0, finished.transcript());

    const JUnitReport report = readJUnit(fileBytes(junit));
    QVERIFY(report.wellFormed);
    // A run is a single case, unlike a check, which has one for each check made.
    QCOMPARE(report.cases.size(), 1);
    const JUnitReport::Case &run = report.cases.first();
    QCOMPARE(run.className, QFileInfo(library).fileName().replace(u'.', u'_'));
    QCOMPARE(run.verdict, verdict);
    QCOMPARE(run.type, type);
    // The one line on standard error is the message, not told twice.
    if (!verdict.isEmpty()) {
        // value(0) gives an empty string when there is no line, so a silent command fails the
        // comparison instead of reaching past the end of the list.
        QCOMPARE(QStringLiteral("itembench run: ") + run.message, finished.errLines().value(0));
        QVERIFY(run.body != run.message);
    }
    // With only one case each count is 0 or 1, and both are 0 for the row that passes.
    QCOMPARE(report.suite.value("errors"), verdict == QLatin1String("error") ? "1" : "0");
    QCOMPARE(report.suite.value("failures"), verdict == QLatin1String("failure") ? "1" : "0");
    QVERIFY(report.suite.value("time").toDouble() <= finished.wallMs / 1000.0);
    QVERIFY(QDateTime::fromString(report.suite.value("timestamp"), Qt::ISODate).isValid());
    QVERIFY(!report.suite.value("hostname").isEmpty());
}

void TestVerdictReports::runEndsOnItsDefaultLimit()
{
    // A window that ignores its item limit, waited for without --timeout:
    // the run ends a margin after the item limit (a short margin here).
    const Finished finished = itembench({"run", FAULTY_IGNORES_ITEM_LIMIT, "--answer", "wait", "--seconds", "1",
                                         "--lesson-seconds", "0", "--limit-margin-ms", "500"},
                                        plainEnvironment(), 30000);
    QVERIFY2(finished.exitCode == 6, finished.transcript());
    // The 1.5 s is the item limit of 1 s plus the margin of 500 ms. The helper's own wait of 30 s
    // is far above that, so the command has to end the run by itself.
    QCOMPARE(finished.errLines(),
             QStringList{"itembench run: the window did not end within the item limit of 1 s (waited 1.5 s)"});

    // The margin used without --limit-margin-ms is checked in the help text, as waiting it out
    // would add half a minute to the test.
    const Finished help = itembench({"run", "--help"});
    QVERIFY(help.out.contains(QStringLiteral("--timeout SECONDS|none")));
    QVERIFY(help.out.contains(QStringLiteral("plus 30 s; 60 s when none is set")));
}

void TestVerdictReports::settingsThatAreNoFile_data()
{
    QTest::addColumn<QString>("kind"); // fifo, folder, link to /dev/zero
    QTest::addColumn<QString>("message");
    // The test fills in %1 with the path in its temporary folder, which is known only when the row
    // runs.
    QTest::newRow("fifo") << "fifo" << "%1 is a FIFO, not a settings file";
    QTest::newRow("folder") << "folder" << "%1 is a folder, not a settings file";
    QTest::newRow("link to /dev/zero") << "link"
                                       << "%1 (a link to /dev/zero) is a character device, not a settings file";
}

void TestVerdictReports::settingsThatAreNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("itembench.ini"));
    // Nobody ever writes to this FIFO, so opening it for reading in the ordinary way would block;
    // /dev/zero, in the last branch, never reaches an end.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    // Reading either would wait or run on for ever; the limit here says so.
    const Finished finished = itembench({"run", "--settings", path}, plainEnvironment(), 20000);
    // A command that did read on would be killed after 20 s and give -1 here, not 2.
    QVERIFY2(finished.exitCode == 2, finished.transcript());
    QCOMPARE(finished.errLines(), QStringList{QStringLiteral("itembench run: --settings: ") + message.arg(path)});
}

void TestVerdictReports::numbersTooLarge_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // 1e308 is a valid finite double, so parsing alone does not reject it, but multiplied by 1000
    // for milliseconds it would overflow: the largest double is about 1.8e308.
    QTest::newRow("timeout") << QStringList{"--timeout", "1e308"}
                             << "--timeout: '1e308' is too large (at most 999999 seconds; none for no limit)";
    // Fits into 64 bits but not into a 32-bit int, whose largest value is 2147483647. Narrowed
    // without a check it would turn into some other number.
    QTest::newRow("repeat") << QStringList{"--repeat", "99999999999"}
                            << "--repeat: '99999999999' is too large (at most 2147483647)";
    // With 23 digits even the conversion to 64 bits fails, and the user must still be told "too
    // large" and not that this is no number.
    QTest::newRow("repeat past 64 bits") << QStringList{"--repeat", "99999999999999999999999"}
                                         << "--repeat: '99999999999999999999999' is too large (at most 2147483647)";
    // The first value past the upper end of a 32-bit int; the next row is the first one past the
    // lower end.
    QTest::newRow("id") << QStringList{"--id", "2147483648"} << "--id: '2147483648' is too large (at most 2147483647)";
    QTest::newRow("id too small") << QStringList{"--id", "-2147483649"}
                                  << "--id: '-2147483649' is too small (at least -2147483648)";
    // Far below the int range too, but a repeat count has to be at least 1, so the message names
    // that rule and not the limit of the type.
    QTest::newRow("negative repeat") << QStringList{"--repeat", "-99999999999"}
                                     << "--repeat: '-99999999999' is not an integer from 1 up";
}

void TestVerdictReports::numbersTooLarge()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Finished finished = itembench(QStringList{"run", FIXTURE_PLUGIN_PATH} + arguments);
    QCOMPARE(finished.exitCode, 2);
    QCOMPARE(finished.errLines(), QStringList{QStringLiteral("itembench run: ") + message});
}

void TestVerdictReports::nulInTheSettingsLibraryPath()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("itembench.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The NUL is added as a single char because a QByteArray made from a C string ends at the
    // first NUL. A C call given this path would see only "/tmp/lib", a different file from the one
    // the settings spell out.
    file.write(QByteArray("[fnMyDLLFN]\nfnMyDLLFN=/tmp/lib") + '\0' + QByteArray("evil.so\n"));
    file.close();

    const Finished finished = itembench({"run", "--settings", path});
    QVERIFY2(finished.exitCode == 2, finished.transcript());
    // Checked on the raw bytes, and printed as hex on failure, since a NUL would cut the message
    // short.
    QVERIFY2(!finished.rawErr.contains('\0'), finished.rawErr.toHex(' ').constData());
    QCOMPARE(finished.errLines(),
             QStringList{"itembench run: the settings file's library path holds a NUL character after "
                         "\"/tmp/lib\"; no file name can hold one"});
}

void TestVerdictReports::cppExceptionIsNamed()
{
    const CheckRun check = runCheck({"--only", "reload", FIXTURE_THROWING_PATH});
    QVERIFY2(check.exitCode == 1, check.transcript());
    // A check that is missing from the results gives an empty reason, so the next comparison
    // fails.
    const QString reason = check.reasonOf.value(QStringLiteral("reload"));
    // The exception's own text is part of the expected reason, so its Cyrillic letters have to
    // arrive intact.
    QVERIFY2(reason.contains(QStringLiteral("crashed in PrepareAndShowModal (an uncaught C++ exception: "
                                            "Сбой модуля: окно не создано)")),
             check.transcript());

    const Finished run = itembench({"run", FIXTURE_THROWING_PATH});
    // The same module gives 5 from run and 1 from check. The wording differs as well: check puts
    // the exception in brackets, run after a colon.
    QCOMPARE(run.exitCode, 5);
    QCOMPARE(run.errLines(), QStringList{"itembench run: the module crashed in PrepareAndShowModal: an uncaught "
                                         "C++ exception: Сбой модуля: окно не создано"});
}

// A module that refuses a valid lesson start (now) breaks the contract:
// run names it with the start it refused, and exits 7; the sixteen report
// lines still follow.
void TestVerdictReports::refusedValidStart()
{
    const Finished run = itembench({"run", FAULTY_REFUSES_START});
    QVERIFY2(run.exitCode == 7, run.transcript());
    // The start is the current time, so only its shape can be matched: date, T, then digits with
    // colons and dots. What follows the last colon is left open.
    static const QRegularExpression finding(QStringLiteral(
        "^itembench run: PrepareStartT returned 1 for a valid lesson start \\(\\d{4}-\\d\\d-\\d\\dT[0-9:.]+\\): "));
    // The size is tested first, so first() is not called on an empty list.
    QVERIFY2(run.errLines().size() == 1 && run.errLines().first().contains(finding), run.transcript());
    // Counts line ends, so the last of the sixteen lines must be terminated too.
    QCOMPARE(run.out.count(u'\n'), 16);

    // The bench's own module takes the same start with 0.
    const Finished good = itembench({"run", ITEM_MODULE_PLUGIN_PATH});
    // The counterpart: without it, a bench that passed an invalid start to every module would
    // still satisfy the checks above.
    QVERIFY2(good.exitCode == 0, good.transcript());
}

void TestVerdictReports::threadsLeftAfterTheRelease_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("finding");
    // Both expected texts stop where details that vary begin, as the test compares only the start
    // of the line. The crash counts as the module's crash, 5, and the thread that sleeps on as a
    // broken contract, 7.
    QTest::newRow("crashes 200 ms after the window") << QStringLiteral(FAULTY_LATE_THREAD_CRASH) << 5
        << QStringLiteral("itembench run: the module crashed after the library was released, in a thread it left "
                          "running: signal 11 (SIGSEGV");
    QTest::newRow("sleeps on") << QStringLiteral(FAULTY_LEAVES_THREAD) << 7
        << QStringLiteral("itembench run: the module left 1 thread running after DestroyMyDLGForm and its release: ");
}

// A thread the module started and left running outlives its library: the
// host waits a moment for it after the release, so that its crash is the
// module's crash, and one still running is a finding of its own.
void TestVerdictReports::threadsLeftAfterTheRelease()
{
    QFETCH(QString, library);
    QFETCH(int, exitCode);
    QFETCH(QString, finding);
    const Finished run = itembench({"run", library});
    QVERIFY2(run.exitCode == exitCode, run.transcript());
    // Only the first line is compared, so the finding has to come before anything else on standard
    // error.
    QVERIFY2(!run.errLines().isEmpty() && run.errLines().first().startsWith(finding), run.transcript());
}

void TestVerdictReports::myScriptWithoutLocale_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("received");
    const QString cyrillic = QStringLiteral("Пример MyScript в записи описания");
    QTest::newRow("ASCII locale: UTF-8") << QStringList{} << cyrillic << cyrillic;
    // The check mark has no place in code page 1251 and becomes one question mark, while the
    // Cyrillic letter stays.
    QTest::newRow("code page 1251") << QStringList{"--code-page", "1251"} << QStringLiteral("a✓Б") << "a?Б";
    // The six letters of the first word are not in code page 1252 and give six question marks. The
    // comma, the space and the é are in it and come through.
    QTest::newRow("code page 1252") << QStringList{"--code-page", "1252"} << QStringLiteral("Привет, é")
                                    << "??????, é";
    // 65001 is the Windows number for UTF-8, so nothing is lost.
    QTest::newRow("code page 65001") << QStringList{"--code-page", "65001"} << cyrillic << cyrillic;
}

void TestVerdictReports::myScriptWithoutLocale()
{
    QFETCH(QStringList, options);
    QFETCH(QString, script);
    QFETCH(QString, received);
    QProcessEnvironment environment = plainEnvironment();
    // Any one of these could set the character encoding, LC_ALL before LC_CTYPE before LANG, so
    // all have to go for the child to start in the plain C locale.
    for (const char *variable : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE"})
        environment.remove(QLatin1String(variable));
    const Finished finished =
        itembench(QStringList{"run", FIXTURE_PLUGIN_PATH, "--format", "json", "--script", script} + options,
                  environment);
    QVERIFY2(finished.exitCode == 0, finished.transcript());
    const QJsonObject json = jsonObject(finished.out);
    // The text is looked for twice, as the module's getter returns it and as the input is
    // reported, so that the two cannot disagree. A missing object or member gives an empty string
    // and fails the comparison.
    QCOMPARE(json["getters"].toObject()["GetMyScriptForReturn"].toString(), received);
    QCOMPARE(json["inputs"].toObject()["MyScript"].toString(), received);
}

void TestVerdictReports::codePageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Three different refusals: a value that is not a number, a number for which there is no
    // conversion, and a valid code page combined with --built-in, where the option does not apply.
    QTest::newRow("no number") << QStringList{FIXTURE_PLUGIN_PATH, "--code-page", "cyrillic"}
                               << "--code-page: 'cyrillic' is not a Windows code page number (such as 1251)";
    QTest::newRow("unknown") << QStringList{FIXTURE_PLUGIN_PATH, "--code-page", "4242"}
                             << "--code-page: code page 4242 is not one this system can convert (iconv knows no CP4242)";
    QTest::newRow("built-in") << QStringList{"--built-in", "--code-page", "1251"}
                              << "--code-page is for a LIBRARY; the in-built module takes MyScript in the locale's "
                                 "code page";
}

void TestVerdictReports::codePageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The rows bring their own library or --built-in, so only the command's name is put in front.
    const Finished finished = itembench(QStringList{"run"} + arguments);
    QCOMPARE(finished.exitCode, 2);
    QCOMPARE(finished.errLines(), QStringList{QStringLiteral("itembench run: ") + message});
}

// The guiless main creates a QCoreApplication, so the tests need no display. The include after it
// supplies the meta-object code for the class, which is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestVerdictReports)
#include "tst_verdictreports.moc"
