// The inputs and memcheck checks of `itembench check`, run as a user runs
// them: a module that crashes only on a long text is caught by the inputs
// check with a replay command that reproduces the crash, and a module whose
// getter returns freed memory is caught by memcheck, which runs only when
// asked for.
#include "CheckProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The note that gives the replay command of a failing input.
QString replayCommand(const CheckRun &run)
{
    static const QRegularExpression note(QStringLiteral("^  note: replay [^:]*: (.*)$"),
                                         QRegularExpression::MultilineOption);
    return note.match(run.out).captured(1);
}

// The record file a replay command names.
QString replayFile(const QString &command)
{
    return command.section(QStringLiteral("--inputs-file "), 1).section(u' ', 0, 0).remove(u'\'');
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The check of the long-text module's edge cases, with TMPDIR as given.
CheckRun checkLongText(const QString &temporaryFolder, const QStringList &more = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
    return runCheck(QStringList{QStringLiteral("--only"), QStringLiteral("inputs"), QStringLiteral("--inputs"),
                                QStringLiteral("0")}
                        + more,
                    120000, environment);
}

// Why memcheck cannot run here, or empty when it can.
const char *noMemcheck()
{
#ifdef ITEMBENCH_SANITIZED
    // Both replace the allocator and watch every access: they cannot
    // share a process, and this build's item host is the sanitizer's.
    return "memcheck cannot run a host built with AddressSanitizer";
#else
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty())
        return "valgrind is not installed (scripts/install-deps.sh installs it)";
    return nullptr;
#endif
}

// memcheck is slow: minutes on a busy machine.
constexpr int kMemcheckWaitMs = 600000;

} // namespace

class TestInputsAndMemcheck : public QObject {
    Q_OBJECT

private slots:
    void longTextCrashIsNamedAndReplayed();
    void randomRecordsAreSeededAndNarrowed();
    void windowThatStaysOpenOnAnEdgeCase();
    void everyCrashPlaceIsShown();
    void replaysInAFolderOfTheirOwn();
    void failureNotTiedToTheInput();
    void replaysNeverThroughALink();
    void replaysOfModulesOfOneName();
    void replayMadeLaterFindsTheLessonAsItWas();
    void memcheckNamesWhatTheModuleMisuses();
    void memcheckPassesTheBuiltInModule();
    void memcheckOnlyWhenAskedAndSaysWhatIsMissing();
};

void TestInputsAndMemcheck::longTextCrashIsNamedAndReplayed()
{
    const CheckRun run = runCheck({QStringLiteral(FAULTY_LONG_TEXT_CRASH), QStringLiteral("--only"),
                                   QStringLiteral("inputs"), QStringLiteral("--inputs"), QStringLiteral("0")});
    QVERIFY2(run.exitCode == 1, run.transcript());
    QCOMPARE(run.statusOf.value(QStringLiteral("inputs")), QStringLiteral("failed"));
    const QString reason = run.reasonOf.value(QStringLiteral("inputs"));
    // Exactly one edge case breaks it, named by field and value.
    QVERIFY2(reason.contains(QRegularExpression(
                 QStringLiteral("^edge case \\d+ of \\d+, Text = 65535 units \"я+\\.\\.\\.\" \\(65535 characters\\): "
                                "crashed in PrepareAndShowModal \\(signal 11, SIGSEGV(, [^\\n]*)?\\) "
                                "\\(fails 3 of 3 replays\\)$"))),
             run.transcript());

    const QString command = replayCommand(run);
    QVERIFY2(command.contains(QStringLiteral(" run ")) && command.contains(QStringLiteral("--inputs-file")),
             run.transcript());
    QProcess replay;
    replay.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    QVERIFY(replay.waitForFinished(60000));
    const QString err = QString::fromUtf8(replay.readAllStandardError());
    QCOMPARE(replay.exitCode(), 5); // crashed
    QVERIFY2(err.contains(QStringLiteral("PrepareAndShowModal")), qPrintable(err));

    // The file holds the very record: 65535 units of Text.
    const QString file = replayFile(command);
    QFile record(file);
    QVERIFY2(record.open(QIODevice::ReadOnly), qPrintable(file));
    QCOMPARE(QJsonDocument::fromJson(record.readAll()).object().value(QStringLiteral("Text")).toString().size(), 65535);
}

void TestInputsAndMemcheck::randomRecordsAreSeededAndNarrowed()
{
    const QStringList arguments{QStringLiteral(FAULTY_LONG_TEXT_CRASH), QStringLiteral("--only"), QStringLiteral("inputs"),
                                QStringLiteral("--inputs"), QStringLiteral("40"), QStringLiteral("--seed"),
                                QStringLiteral("4242")};
    const CheckRun first = runCheck(arguments);
    QVERIFY2(first.exitCode == 1, first.transcript());
    // The first failing input is the reason, each of them a note.
    QVERIFY2(first.reasonOf.value(QStringLiteral("inputs")).contains(QStringLiteral("more failing input")), first.transcript());
    // A random record that breaks it is cut down to the one field that
    // matters, the other fields put back to their design values.
    static const QRegularExpression randomFailure(QStringLiteral(
        "\n  note: random record (\\d+) of seed 4242, Text = \\d+ units \"[^\\n]*\\.\\.\\.\": crashed in PrepareAndShowModal[^\\n]*\n"
        "  note: replay random record \\1 of seed 4242: "));
    QVERIFY2(first.out.contains(randomFailure), first.transcript());
    QVERIFY2(first.out.contains(QStringLiteral("note: seed 4242 (--seed 4242 draws the same records)")), first.transcript());
    // Every input crashes at the same place: its backtrace is shown once,
    // the other crashes counted, as many as the other failing inputs
    // (narrowing an input down crashes it again, which is no new crash).
    QCOMPARE(first.out.count(QStringLiteral("note: backtrace of the crash in PrepareAndShowModal:")), 1);
    static const QRegularExpression moreInputs(QStringLiteral("\\(and (\\d+) more failing inputs\\)"));
    const QRegularExpressionMatch inputs = moreInputs.match(first.reasonOf.value(QStringLiteral("inputs")));
    QVERIFY2(inputs.hasMatch(), first.transcript());
    QVERIFY2(first.out.contains(QStringLiteral("note: %1 more crashes with a backtrace already shown\n").arg(inputs.captured(1))),
             first.transcript());
    // The same seed draws the same records (each check writes its replays
    // into a folder of its own).
    const CheckRun second = runCheck(arguments);
    static const QRegularExpression replayFolder(QStringLiteral("itembench-replays-[^/]+/"));
    QCOMPARE(QString(second.out).replace(replayFolder, QStringLiteral("REPLAYS/")),
             QString(first.out).replace(replayFolder, QStringLiteral("REPLAYS/")));
}

// Without a report the replays go to a folder made for them that only the
// user can enter, not straight into the shared temporary folder, where
// anyone could have put a link under a name known in advance.
void TestInputsAndMemcheck::replaysInAFolderOfTheirOwn()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const CheckRun run = checkLongText(temporary.path(), {QStringLiteral(FAULTY_LONG_TEXT_CRASH)});
    QVERIFY2(run.exitCode == 1, run.transcript());
    const QString file = replayFile(replayCommand(run));
    QVERIFY2(QFileInfo(file).isFile(), run.transcript());
    const QFileInfo folder(QFileInfo(file).absolutePath());
    QCOMPARE(folder.absoluteDir().absolutePath(), QDir(temporary.path()).absolutePath());
    QVERIFY2(folder.fileName().startsWith(QStringLiteral("itembench-replays-")), qPrintable(folder.fileName()));
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                     | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    // A second check makes a folder of its own.
    const CheckRun again = checkLongText(temporary.path(), {QStringLiteral(FAULTY_LONG_TEXT_CRASH)});
    QVERIFY(QFileInfo(replayFile(replayCommand(again))).absolutePath() != folder.absoluteFilePath());
}

// A crash that a fresh try of the same input does not bring back is not
// blamed on the input: no replay command is offered for it.
void TestInputsAndMemcheck::failureNotTiedToTheInput()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAULTY_WINDOW_COUNT"), temporary.filePath(QStringLiteral("windows")));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    const CheckRun run = runCheck({QStringLiteral(FAULTY_CRASHES_ONCE), QStringLiteral("--only"), QStringLiteral("inputs"),
                                   QStringLiteral("--inputs"), QStringLiteral("0")},
                                  120000, environment);
    QVERIFY2(run.exitCode == 1, run.transcript());
    QVERIFY2(run.reasonOf.value(QStringLiteral("inputs"))
                 .contains(QRegularExpression(QStringLiteral("^edge case \\d+ of \\d+, .*: crashed in PrepareAndShowModal .*, "
                                                             "not tied to the input: it passed 3 replays of 3$"))),
             run.transcript());
    QVERIFY2(replayCommand(run).isEmpty(), run.transcript());
}

// With --report the replays go into the report's folder, made anew there:
// a link planted under a replay's name is replaced, its target untouched.
void TestInputsAndMemcheck::replaysNeverThroughALink()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString report = temporary.filePath(QStringLiteral("report"));
    const QStringList arguments{QStringLiteral(FAULTY_LONG_TEXT_CRASH), QStringLiteral("--report"), report};
    const CheckRun first = checkLongText(temporary.path(), arguments);
    QVERIFY2(first.exitCode == 1, first.transcript());
    const QString file = replayFile(replayCommand(first));
    QCOMPARE(QFileInfo(file).absolutePath(), QDir(report).filePath(QStringLiteral("replays")));

    const QString victim = temporary.filePath(QStringLiteral("victim"));
    {
        QFile out(victim);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write("precious\n") == 9);
    }
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::link(victim, file));
    const CheckRun second = checkLongText(temporary.path(), arguments);
    QVERIFY2(second.exitCode == 1, second.transcript());
    QCOMPARE(replayFile(replayCommand(second)), file);
    QCOMPARE(fileBytes(victim), QByteArray("precious\n"));
    QVERIFY(!QFileInfo(file).isSymLink());
    QCOMPARE(QJsonDocument::fromJson(fileBytes(file)).object().value(QStringLiteral("Text")).toString().size(), 65535);
}

// Two modules of one file name in different folders, checked into one
// report: each keeps its own replay.
void TestInputsAndMemcheck::replaysOfModulesOfOneName()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString modules = temporary.filePath(QStringLiteral("modules"));
    for (const char *sub : {"a", "b"}) {
        QVERIFY(QDir().mkpath(QDir(modules).filePath(QLatin1String(sub))));
        QVERIFY(QFile::copy(QStringLiteral(FAULTY_LONG_TEXT_CRASH),
                            QDir(modules).filePath(QStringLiteral("%1/libsame.so").arg(QLatin1String(sub)))));
    }
    const QString report = temporary.filePath(QStringLiteral("report"));
    const CheckRun run = checkLongText(temporary.path(), {modules, QStringLiteral("--recursive"), QStringLiteral("--report"),
                                                          report});
    QVERIFY2(run.exitCode == 1, run.transcript());
    // One failing edge case each, one replay each, side by side.
    const QDir replays(QDir(report).filePath(QStringLiteral("replays")));
    const QStringList files = replays.entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    for (const QString &file : files)
        QCOMPARE(QJsonDocument::fromJson(fileBytes(replays.filePath(file))).object().value(QStringLiteral("Text")).toString().size(),
                 65535);
}

// A replay a minute after the check starts the lesson as long before its
// call as the check did, rather than at the moment the record was made:
// with a lesson limit of 6 s the lesson would otherwise be over at once.
void TestInputsAndMemcheck::replayMadeLaterFindsTheLessonAsItWas()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const CheckRun run = checkLongText(temporary.path(), {QStringLiteral(FAULTY_LONG_TEXT_CRASH)});
    QVERIFY2(run.exitCode == 1, run.transcript());
    const QString file = replayFile(replayCommand(run));
    QJsonObject record = QJsonDocument::fromJson(fileBytes(file)).object();
    QCOMPARE(record.value(QStringLiteral("iCurSecForTO")).toInt(), 6);
    // Made a minute ago: what the record says of the moment it was made.
    const QDateTime made = QDateTime::fromString(record.value(QStringLiteral("lessonStart")).toString(), Qt::ISODateWithMs);
    QVERIFY(made.isValid());
    record.insert(QStringLiteral("lessonStart"), made.addSecs(-60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    const QString aged = temporary.filePath(QStringLiteral("aged.json"));
    {
        QFile out(aged);
        const QByteArray json = QJsonDocument(record).toJson();
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(json) == json.size());
    }

    // The short text of the design values, on the module that only fails
    // on a long one, so that the replay runs to its end.
    QProcess replay;
    replay.start(QStringLiteral(ITEMBENCH_PATH),
                 {QStringLiteral("run"), QStringLiteral(ITEM_MODULE_PLUGIN_PATH), QStringLiteral("--inputs-file"), aged,
                  QStringLiteral("--text"), QStringLiteral("short"), QStringLiteral("--format"), QStringLiteral("json")});
    QVERIFY(replay.waitForFinished(60000));
    const QByteArray out = replay.readAllStandardOutput();
    QVERIFY2(replay.exitCode() == 0, replay.readAllStandardError().constData());
    const QDateTime sent = QDateTime::fromString(
        QJsonDocument::fromJson(out).object().value(QStringLiteral("inputs")).toObject().value(QStringLiteral("lessonStart")).toString(),
        Qt::ISODateWithMs);
    QVERIFY2(sent.isValid(), out.constData());
    // Sent as the check sent it: shortly before the call, not a minute before.
    QVERIFY2(made.addSecs(-60).secsTo(sent) >= 50, out.constData());
}

// A window that does not end when answered is as much a failing input as
// a crash, once the design values showed that it can be driven.
void TestInputsAndMemcheck::windowThatStaysOpenOnAnEdgeCase()
{
    const CheckRun run = runCheck({QStringLiteral(FIXTURE_STUCK_ON_LONG_TEXT_PATH), QStringLiteral("--only"),
                                   QStringLiteral("inputs"), QStringLiteral("--inputs"), QStringLiteral("0"),
                                   QStringLiteral("--timeout"), QStringLiteral("2")});
    QVERIFY2(run.exitCode == 1, run.transcript());
    QCOMPARE(run.statusOf.value(QStringLiteral("inputs")), QStringLiteral("failed"));
    QVERIFY2(run.reasonOf.value(QStringLiteral("inputs"))
                 .contains(QRegularExpression(QStringLiteral(
                     "^edge case \\d+ of \\d+, Text = 65535 units \"я+\\.\\.\\.\" \\(65535 characters\\): "
                     "the window answered ok stayed open \\(still running in PrepareAndShowModal after 2 s\\)"))),
             run.transcript());
}

// Two inputs that crash the same call in two places of the module: both
// backtraces are shown, neither taken for a repeat of the other.
void TestInputsAndMemcheck::everyCrashPlaceIsShown()
{
    const CheckRun run = runCheck({QStringLiteral(FAULTY_TWO_CRASH_PLACES), QStringLiteral("--only"),
                                   QStringLiteral("inputs"), QStringLiteral("--inputs"), QStringLiteral("0")});
    QVERIFY2(run.exitCode == 1, run.transcript());
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    const QString heading = QStringLiteral("  note: backtrace of the crash in PrepareAndShowModal:");
    QCOMPARE(lines.count(heading), 2);
    QStringList tops;
    for (qsizetype at = lines.indexOf(heading); at >= 0; at = lines.indexOf(heading, at + 1))
        tops << lines.value(at + 1).section(QStringLiteral(" ("), 0, 0);
    tops.sort();
    QCOMPARE(tops, (QStringList{QStringLiteral("  note: #0 copyImageName"), QStringLiteral("  note: #0 copyText")}));
    // Each input is named with the function it crashed in.
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("Text = [^\\n]*: crashed in PrepareAndShowModal \\([^\\n]*in copyText "))),
             run.transcript());
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("TestImageFN = [^\\n]*: crashed in PrepareAndShowModal \\([^\\n]*in copyImageName "))),
             run.transcript());
}

void TestInputsAndMemcheck::memcheckNamesWhatTheModuleMisuses()
{
    if (noMemcheck())
        QSKIP(noMemcheck());
    const CheckRun run = runCheck({QStringLiteral(FAULTY_MISUSES_MEMORY), QStringLiteral("--only"), QStringLiteral("memcheck")},
                                  kMemcheckWaitMs);
    QVERIFY2(run.exitCode == 1, run.transcript());
    QCOMPARE(run.statusOf.value(QStringLiteral("memcheck")), QStringLiteral("failed"));
    const QString reason = run.reasonOf.value(QStringLiteral("memcheck"));
    QVERIFY2(reason.contains(QRegularExpression(QStringLiteral(
                 "^invalid read of size 2 \\(use of freed memory\\) in GetMyCorrectAnswer \\(ending: ok\\)"))),
             run.transcript());
    // memcheck's stacks: where the read was, and the module's free.
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("note: memcheck: invalid read .* free'd: at free .* by GetMyCorrectAnswer \\(faulty_item_module\\.c:\\d+\\)"))),
             run.transcript());
    // The block lost in each of the five runs, where it was allocated.
    QVERIFY2(reason.contains(QStringLiteral("500 bytes definitely lost allocated by the module and never freed")),
             run.transcript());
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("note: memcheck: 500 bytes definitely lost .*: at malloc .* by PrepareAndShowModal \\(faulty_item_module\\.c:\\d+\\)"))),
             run.transcript());
}

void TestInputsAndMemcheck::memcheckPassesTheBuiltInModule()
{
    if (noMemcheck())
        QSKIP(noMemcheck());
    const CheckRun run = runCheck({QStringLiteral("--built-in"), QStringLiteral("--only"), QStringLiteral("memcheck")},
                                  kMemcheckWaitMs);
    QVERIFY2(run.exitCode == 0, run.transcript());
    QCOMPARE(run.reasonOf.value(QStringLiteral("memcheck")),
             QStringLiteral("no memory errors and nothing lost through a load, 5 runs, the getters and the release"));
    QVERIFY2(!run.out.contains(QStringLiteral("not the module's")), run.transcript());
    QCOMPARE(run.summary, summaryLine(1, 0, 0));
}

void TestInputsAndMemcheck::memcheckOnlyWhenAskedAndSaysWhatIsMissing()
{
    // Not in the default set...
    QVERIFY(!allCheckNames().contains(QStringLiteral("memcheck")));
    // ...but added by --memcheck; without valgrind it says so and what to install.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ITEMBENCH_VALGRIND"), QStringLiteral("/nonexistent/valgrind"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ITEMBENCH_PATH), {QStringLiteral("check"), QStringLiteral("--built-in"),
                                                   QStringLiteral("--only"), QStringLiteral("exports"),
                                                   QStringLiteral("--memcheck")});
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(out.contains(QStringLiteral("exports: passed")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("memcheck: not applicable \u2014 ITEMBENCH_VALGRIND names no program: /nonexistent/valgrind")),
             qPrintable(out));
}

QTEST_GUILESS_MAIN(TestInputsAndMemcheck)
#include "tst_inputsandmemcheck.moc"
