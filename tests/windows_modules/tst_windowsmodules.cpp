// Windows item modules run in the Windows item hosts under Wine: the same
// values reach a Windows module and a Linux module and come back alike, the
// item window is found and answered, a module's faults, hangs and missing
// names are told apart, and a machine without Wine says how to install it.
#include "IsolatedRun.h"
#include "NativeI386.h"
#include "WineHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

const QString kItembench = QStringLiteral(ITEMBENCH_PATH);
// The Linux build of the echo module gives the reference values for the Windows ones.
const QString kLinuxEcho = QStringLiteral(LINUX_ECHO_PATH);
const QString kFixtureDir = QStringLiteral(WINDOWS_FIXTURE_DIR);
const QString kHostDir = QStringLiteral(WINDOWS_HOST_DIR);

// fixture("echo", 32) gives item_fixture_echo_32.dll in the fixture folder.
QString fixture(const char *name, int bits)
{
    return kFixtureDir + QStringLiteral("/item_fixture_%1_%2.dll").arg(QLatin1String(name)).arg(bits);
}

// Declared ahead because expectNoThirtyTwoBit() uses both functions. The default answer stands
// only here, since C++ does not let the definition repeat it.
IsolatedRunRequest requestFor(const QString &library, std::uint32_t answer = IHP_ANSWER_PERSON);
QString describe(const IsolatedRunOutcome &outcome);

// A machine that cannot run 32-bit x86 code at all (some virtual machines,
// kernels without IA-32 mode) cannot run a 32-bit module whatever is
// installed: there the run must stop at once and say why.
bool expectNoThirtyTwoBit(int bits, const QString &library)
{
    // False tells the caller to go on with its row: the module is 64-bit, or this machine can run
    // 32-bit code.
    if (bits != 32 || machineRunsI386Code())
        return false;
    // Answered at once: should the module run after all, the row fails
    // instead of waiting for a person.
    const IsolatedRunOutcome run = runIsolated(requestFor(library, IHP_ANSWER_CLOSE));
    // The Qt Test macros leave the enclosing function with a plain return, which a function
    // returning bool cannot contain. Inside this void lambda they end the lambda only.
    [&] {
        QVERIFY2(run.status == IsolatedRunOutcome::Status::HostFailed, qPrintable(describe(run)));
        QCOMPARE(int(run.failure.kind), int(HostFailure::Kind::StartFailed));
        QCOMPARE(int(run.failure.start.kind), int(HostStartProblem::Kind::NoThirtyTwoBitMachine));
    }();
    // True also after a failed check. The failure is already recorded, and the caller must not try
    // to run the module after it.
    return true;
}

// A macro and not a function, because its return has to leave the test function that uses it. The
// do/while makes it one statement, so it can stand before a semicolon anywhere a statement can.
#define RUN_OR_EXPECT_NO_THIRTY_TWO_BIT(bits, library)  \
    do {                                                \
        if (expectNoThirtyTwoBit((bits), (library)))    \
            return;                                     \
    } while (false)

// Builds the inputs that nearly all tests here share. The numbers are extreme, negative or
// different from one another, so that a truncated, sign-changed or swapped field shows up in what
// the module reports. Tests change single fields of the returned copy.
IsolatedRunRequest requestFor(const QString &library, std::uint32_t answer)
{
    IsolatedRunRequest request;
    request.libraryPath = library;
    request.start = TMyStartRecord{60, 1, 2025, 10, 9, 11, 46, 42, 500};
    request.item.ID = std::numeric_limits<std::int32_t>::min();
    request.item.MyTestType = std::numeric_limits<std::int32_t>::max();
    // The emoji lies outside the basic plane: two UTF-16 units, four UTF-8 bytes. It shows whether
    // a conversion on the way handles surrogate pairs.
    request.item.Text = QStringLiteral("Вопрос: сколько будет 2 + 2? \U0001F600");
    request.item.TestImageFN = QStringLiteral("картинка.png");
    // A null string among filled ones, to see that an absent name comes back as empty text and
    // does not shift its neighbours.
    request.item.TestSoundFN = QString();
    // The blanks at both ends must survive; echoReportsAsLinuxEcho() looks for them in the
    // returned text.
    request.item.TestMovieFN = QStringLiteral(" фильм.avi ");
    request.item.AnswersType = 7;
    request.item.WeightTest = -8;
    request.item.SecondsTO = 0;
    request.item.MyScript = QStringLiteral("сценарий.dll");
    request.item.iidw1 = 11;
    request.item.iidw2 = -12;
    request.item.answer = answer;
    // For Linux modules the host process is the itembench program itself.
    request.host.linuxHostProgram = kItembench;
    request.host.heartbeatIntervalMs = 100;
    // Wine starts slowly on a loaded machine; hangs are tested with short
    // limits of their own.
    request.host.startTimeoutMs = 120000;
    request.host.notRespondingAfterMs = 30000;
    return request;
}

// Puts the whole outcome into one line for failure messages, so that a failed row tells what
// happened without a second run. The enumerations appear as their numbers and the code in
// hexadecimal, so 0xC0000005 reads as 0xc0000005. The last two texts are filled in one pass, so a
// percent sign with a digit inside the path is not taken for a placeholder.
QString describe(const IsolatedRunOutcome &outcome)
{
    return QStringLiteral("status %1, reason \"%2\", failure %3 in call %4 code 0x%5: %6 (start problem %7 %8 %9)")
        .arg(int(outcome.status))
        .arg(outcome.reason)
        .arg(int(outcome.failure.kind))
        .arg(outcome.failure.call)
        .arg(outcome.failure.code, 0, 16)
        .arg(outcome.failure.detail)
        .arg(int(outcome.failure.start.kind))
        .arg(outcome.failure.start.path, outcome.failure.start.output + outcome.failure.start.reason);
}

// Compares the state before the text, so two equal texts with different states still differ. A
// failure returns from this helper only; the calling test goes on to its next comparison, and one
// run can report several wrong values.
void compareText(const HostText &actual, const HostText &expected, const char *name)
{
    QVERIFY2(actual.state == expected.state, name);
    QVERIFY2(actual.text == expected.text,
             qPrintable(QStringLiteral("%1: \"%2\" != \"%3\"").arg(QLatin1String(name), actual.text, expected.text)));
}

} // namespace

// Each row runs a fixture module in a host process of its own. The tests steer the fixtures
// through environment variables and read back the outcome or a call log, so init() and cleanup()
// have to keep that environment from leaking between rows.
class TestWindowsModules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void echoReportsAsLinuxEcho_data();
    void echoReportsAsLinuxEcho();
    void echoSeesItsWinePathAndCallOrder_data();
    void echoSeesItsWinePathAndCallOrder();
    void dialogAnswers_data();
    void dialogAnswers();
    void accessViolationNamesCallAndCode_data();
    void accessViolationNamesCallAndCode();
    void heartbeat_data();
    void heartbeat();
    void moduleReadingItsInput_data();
    void moduleReadingItsInput();
    void manyExportsListedInPart();
    void missingExportIsNamed_data();
    void missingExportIsNamed();
    void wrongFilesRejectedByHeader_data();
    void wrongFilesRejectedByHeader();
    void withoutWineSaysHowToInstall();

private:
    // Made new in init() and dropped in cleanup(), so copied modules and call logs never meet
    // those of another row.
    std::unique_ptr<QTemporaryDir> scratch_;
};

// Checks what the tests stand on before any of them runs. When initTestCase() fails, Qt Test runs
// none of the test functions, and one clear message replaces a failure in each row.
void TestWindowsModules::initTestCase()
{
    QVERIFY2(QFileInfo(kItembench).isFile(), qPrintable(kItembench));
    QVERIFY2(QFileInfo(kLinuxEcho).isFile(), qPrintable(kLinuxEcho));
    for (int bits : {32, 64})
        QVERIFY2(QFileInfo(fixture("echo", bits)).isFile(), qPrintable(fixture("echo", bits)));
    // Set once for the whole process; cleanup() leaves it alone.
    qputenv("ITEMBENCH_WINDOWS_HOST_DIR", QFile::encodeName(kHostDir));
    // The prefix comes from the test run's fixture (XDG_DATA_HOME).
    QVERIFY2(QFileInfo::exists(winePrefixPath() + QStringLiteral("/system.reg")),
             qPrintable(winePrefixPath()));
}

void TestWindowsModules::init()
{
    SKIP_UNLESS_ROW_SIZE_CHOSEN();
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    // Values inherited from the shell that started the test would otherwise change what the
    // fixtures do.
    qunsetenv("ITEMBENCH_FIXTURE_CALL_LOG");
    qunsetenv("ITEMBENCH_FIXTURE_RESULT");
}

// Qt Test calls this after a failed row too, so a variable set by a test that returned early does
// not reach the next one.
void TestWindowsModules::cleanup()
{
    qunsetenv("ITEMBENCH_FIXTURE_CALL_LOG");
    qunsetenv("ITEMBENCH_FIXTURE_RESULT");
    qunsetenv("ITEMBENCH_WINE");
    scratch_.reset();
}

void TestWindowsModules::echoReportsAsLinuxEcho_data()
{
    QTest::addColumn<int>("bits");
    // Text and not a number, because it goes into the environment as it is; the test converts it
    // with toInt() for the comparison.
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("32-bit, done") << 32 << QByteArray("1");
    QTest::newRow("64-bit, done") << 64 << QByteArray("1");
    QTest::newRow("32-bit, leave") << 32 << QByteArray("5");
    // The smallest 32-bit integer, far from any button's result: it must come back unchanged
    // instead of being clipped or read as an error.
    QTest::newRow("64-bit, result out of range") << 64 << QByteArray("-2147483648");
}

// Runs the Linux echo module and then the Windows one on the same request and compares every
// reported value. The Linux run has to complete first, as there would be nothing to compare with
// otherwise.
void TestWindowsModules::echoReportsAsLinuxEcho()
{
    QFETCH(int, bits);
    QFETCH(QByteArray, result);
    RUN_OR_EXPECT_NO_THIRTY_TWO_BIT(bits, fixture("echo", bits));
    // Set ahead of both runs, so both modules are told the same result.
    qputenv("ITEMBENCH_FIXTURE_RESULT", result);

    const IsolatedRunOutcome onLinux = runIsolated(requestFor(kLinuxEcho));
    QVERIFY2(onLinux.status == IsolatedRunOutcome::Status::Completed, qPrintable(describe(onLinux)));
    const IsolatedRunOutcome onWindows = runIsolated(requestFor(fixture("echo", bits)));
    QVERIFY2(onWindows.status == IsolatedRunOutcome::Status::Completed, qPrintable(describe(onWindows)));
    // The host must match the module's word size; a 32-bit DLL cannot be loaded into a 64-bit
    // process.
    QCOMPARE(int(onWindows.hostKind), int(bits == 32 ? HostKind::Windows32 : HostKind::Windows64));

    QCOMPARE(onWindows.startReturn, onLinux.startReturn);
    // Checked against the row's own number as well, since two equal results could both be wrong.
    QCOMPARE(onWindows.mmodres, result.toInt());
    QCOMPARE(onWindows.mmodres, onLinux.mmodres);
    compareText(onWindows.values.question, onLinux.values.question, "GetMyQuestion");
    compareText(onWindows.values.scriptForReturn, onLinux.values.scriptForReturn, "GetMyScriptForReturn");
    QCOMPARE(onWindows.values.returnIntValue1, onLinux.values.returnIntValue1);
    QCOMPARE(onWindows.values.returnIntValue2, onLinux.values.returnIntValue2);
    compareText(onWindows.values.entAnswer, onLinux.values.entAnswer, "GetMyEntAnswer");
    compareText(onWindows.values.correctAnswer, onLinux.values.correctAnswer, "GetMyCorrectAnswer");
    QCOMPARE(onWindows.values.result, onLinux.values.result);
    // And the values are the inputs, not two equal mistakes.
    QCOMPARE(onWindows.values.question.text, requestFor(QString()).item.Text);
    // The picture, sound and movie names joined by bars. The sound name is empty, which leaves two
    // bars side by side, and the movie name keeps its blanks.
    QCOMPARE(onWindows.values.correctAnswer.text, QStringLiteral("картинка.png|| фильм.avi "));
    // Both limits of a 32-bit integer arrive with their sign and all digits.
    QVERIFY2(onWindows.values.entAnswer.text.contains(QStringLiteral("ID=-2147483648 MyTestType=2147483647")),
             qPrintable(onWindows.values.entAnswer.text));
    // 42 and 500 are the last two values of the start record in requestFor(), so a record with a
    // field of the wrong size or place before them would show here.
    QVERIFY2(onWindows.values.entAnswer.text.endsWith(QStringLiteral("idtSLSec=42 idtSLmSec=500")),
             qPrintable(onWindows.values.entAnswer.text));
}

void TestWindowsModules::echoSeesItsWinePathAndCallOrder_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("32-bit") << 32;
    QTest::newRow("64-bit") << 64;
}

// Reads the log the echo module writes of its own loading, calls and unloading. This shows the
// path as the module sees it and the order in which the host works, neither of which the outcome
// tells.
void TestWindowsModules::echoSeesItsWinePathAndCallOrder()
{
    QFETCH(int, bits);
    RUN_OR_EXPECT_NO_THIRTY_TWO_BIT(bits, fixture("echo", bits));
    // A folder name with a space and Cyrillic letters, as users have them.
    const QString folder = scratch_->filePath(QStringLiteral("модули Windows"));
    QVERIFY(QDir().mkpath(folder));
    const QString library = folder + QStringLiteral("/echo.dll");
    // The copy is what gives the module its difficult path; the fixture folder itself is left
    // untouched.
    QVERIFY(QFile::copy(fixture("echo", bits), library));
    const QString callLog = scratch_->filePath(QStringLiteral("calls.log"));
    qputenv("ITEMBENCH_FIXTURE_CALL_LOG", QFile::encodeName(callLog));

    const IsolatedRunOutcome outcome = runIsolated(requestFor(library));
    QVERIFY2(outcome.status == IsolatedRunOutcome::Status::Completed, qPrintable(describe(outcome)));

    QFile file(callLog);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Wine shows the Linux root as drive Z:, so /tmp/a/echo.dll becomes Z:\tmp\a\echo.dll once the
    // slashes are turned.
    QString expectedPath = QStringLiteral("Z:") + library;
    expectedPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList expected = {
        QStringLiteral("load ") + expectedPath, QStringLiteral("PrepareStartT"),
        QStringLiteral("PrepareAndShowModal"),  QStringLiteral("DestroyMyDLGForm"),
        QStringLiteral("unload"),
    };
    const auto isGetter = [](const QString &call) { return call.startsWith(QStringLiteral("GetMy")); };
    // The getters may repeat, so their number is not fixed. Without them exactly five entries must
    // remain, in this order.
    QStringList withoutGetters = calls;
    withoutGetters.removeIf(isGetter);
    QCOMPARE(withoutGetters, expected);
    // The getters, all between the window and DestroyMyDLGForm, first asked
    // in the report's order; the host calls them again between two readings
    // of a text.
    const QStringList getters = calls.mid(3, calls.size() - 5);
    // A getter called too early or too late would push another call into this middle part and fail
    // here.
    QVERIFY2(std::all_of(getters.begin(), getters.end(), isGetter), qPrintable(calls.join(u' ')));
    // Keeps the first appearance of each name, so repeated readings do not disturb the order.
    QStringList firstAsked;
    for (const QString &getter : getters)
        if (!firstAsked.contains(getter))
            firstAsked << getter;
    QCOMPARE(firstAsked, QStringList({QStringLiteral("GetMyQuestion"), QStringLiteral("GetMyScriptForReturn"),
                                      QStringLiteral("GetMyReturnIntValue1"), QStringLiteral("GetMyReturnIntValue2"),
                                      QStringLiteral("GetMyEntAnswer"), QStringLiteral("GetMyCorrectAnswer"),
                                      QStringLiteral("GetMyResult")}));
}

// Each row gives an answer, the expected modal result, how the answer was delivered and which
// buttons were found. All of them are run for both word sizes.
void TestWindowsModules::dialogAnswers_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<int>("secondsTO");
    QTest::addColumn<uint>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("outcome"); // IHP_ANSWERED_..., -1: none
    QTest::addColumn<uint>("buttons");

    const uint all = IHP_BUTTON_OK | IHP_BUTTON_DONT_KNOW | IHP_BUTTON_LEAVE;
    // The extra bit tells that the leave button can be pressed. The rows with lesson types 0 and 1
    // expect it; those with types 2 and 3 find the button but not the bit.
    const uint allEnabled = all | IHP_BUTTON_LEAVE_ENABLED;
    for (int bits : {32, 64}) {
        const QByteArray size = QByteArray::number(bits) + "-bit ";
        const QString dialog = fixture("dialog", bits);
        const QString plain = fixture("plain_dialog", bits);
        QTest::newRow(size + "Готово") << dialog << bits << 0 << 0 << uint(IHP_ANSWER_OK) << 1
                                       << int(IHP_ANSWERED_PRESSED) << allEnabled;
        QTest::newRow(size + "Не знаю") << dialog << bits << 1 << 0 << uint(IHP_ANSWER_DONT_KNOW) << 2
                                        << int(IHP_ANSWERED_PRESSED) << allEnabled;
        QTest::newRow(size + "Выйти из теста") << dialog << bits << 1 << 0 << uint(IHP_ANSWER_LEAVE) << 5
                                               << int(IHP_ANSWERED_PRESSED) << allEnabled;
        // The button is there but disabled, so the answer is reported as refused, and the run must
        // still end, with result 2, instead of leaving the window open.
        QTest::newRow(size + "leave refused in an examination")
            << dialog << bits << 3 << 0 << uint(IHP_ANSWER_LEAVE) << 2 << int(IHP_ANSWERED_REFUSED) << all;
        QTest::newRow(size + "closed through the frame") << dialog << bits << 2 << 0 << uint(IHP_ANSWER_CLOSE)
                                                         << 2 << int(IHP_ANSWERED_CLOSED) << all;
        // Nobody answers, so the limit of one second ends the item: result 1 and no answer
        // outcome, written as -1.
        QTest::newRow(size + "item limit") << dialog << bits << 0 << 1 << uint(IHP_ANSWER_WAIT) << 1 << -1
                                           << allEnabled;
        // This dialog has none of the known captions, so no button bits are expected. The answers
        // then go in as keys: Enter gives 1 and Escape 2.
        QTest::newRow(size + "Enter without the captions") << plain << bits << 0 << 0 << uint(IHP_ANSWER_OK)
                                                           << 1 << int(IHP_ANSWERED_KEY) << 0u;
        QTest::newRow(size + "Escape without the captions")
            << plain << bits << 0 << 0 << uint(IHP_ANSWER_DONT_KNOW) << 2 << int(IHP_ANSWERED_KEY) << 0u;
    }
}

// Overrides the lesson type and the item limit of the shared request, runs the dialog, and checks
// the result together with what was reported about the window.
void TestWindowsModules::dialogAnswers()
{
    QFETCH(QString, library);
    QFETCH(int, bits);
    QFETCH(int, lessonType);
    QFETCH(int, secondsTO);
    QFETCH(uint, answer);
    QFETCH(int, result);
    QFETCH(int, outcome);
    QFETCH(uint, buttons);
    RUN_OR_EXPECT_NO_THIRTY_TWO_BIT(bits, library);

    IsolatedRunRequest request = requestFor(library, answer);
    request.start.myLessonType = lessonType;
    request.item.SecondsTO = secondsTO;
    request.item.answerAfterMs = 50;
    const IsolatedRunOutcome run = runIsolated(request);
    QVERIFY2(run.status == IsolatedRunOutcome::Status::Completed, qPrintable(describe(run)));
    QCOMPARE(run.mmodres, result);
    // A negative time means that no window was ever reported.
    QVERIFY2(run.windowShownAtMs >= 0, "no item window was reported");
    if (outcome < 0) {
        // With no answer given the optional must be empty, not filled with some neutral value.
        QVERIFY(!run.answerOutcome.has_value());
    } else {
        QVERIFY(run.answerOutcome.has_value());
        QCOMPARE(int(*run.answerOutcome), outcome);
    }
    // Like the bench's own module, the dialog module reports nothing.
    QCOMPARE(run.values.question.text, QString());
    // Empty text alone could also come from a failed getter, so the state is checked too.
    QVERIFY(run.values.question.isOk());
    QCOMPARE(run.values.result, 0);
    QVERIFY(run.windowButtons.has_value());
    QCOMPARE(*run.windowButtons, buttons);
    QCOMPARE(run.windowTitle, QStringLiteral("FormFromDLL"));
}

void TestWindowsModules::accessViolationNamesCallAndCode_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("32-bit") << 32;
    QTest::newRow("64-bit") << 64;
}

// The fixture faults inside one getter. The outcome must name that getter, the exception code and
// the place in the module, and the test process itself has to live on to check them.
void TestWindowsModules::accessViolationNamesCallAndCode()
{
    QFETCH(int, bits);
    RUN_OR_EXPECT_NO_THIRTY_TWO_BIT(bits, fixture("fault", bits));
    const IsolatedRunOutcome run = runIsolated(requestFor(fixture("fault", bits)));
    QVERIFY2(run.status == IsolatedRunOutcome::Status::HostFailed, qPrintable(describe(run)));
    QCOMPARE(int(run.failure.kind), int(HostFailure::Kind::Fault));
    QCOMPARE(run.failure.call, int(IHP_CALL_GetMyEntAnswer));
    // The Windows status code for an access violation.
    QCOMPARE(run.failure.code, 0xC0000005u);
    QVERIFY2(run.failure.detail.contains(QStringLiteral("access violation")), qPrintable(run.failure.detail));
    // Only the module name and the start of the offset are fixed; the digits depend on how the
    // fixture was built.
    QVERIFY2(run.failure.detail.contains(QStringLiteral("item_fixture_fault_%1.dll+0x").arg(bits)),
             qPrintable(run.failure.detail));
    // The backtrace starts where the description says, as module+offset.
    QVERIFY(run.failure.crash);
    const HostCrash &crash = *run.failure.crash;
    // The fault is at address zero. Comparing with a filled optional also fails when no address
    // was reported at all.
    QCOMPARE(crash.faultAddress, std::optional<std::uint64_t>(0));
    QVERIFY(!crash.frames.isEmpty());
    const QString place = crash.frames.first().place();
    QVERIFY2(place.startsWith(QStringLiteral("item_fixture_fault_%1.dll+0x").arg(bits)), qPrintable(place));
    // Description and backtrace must agree on the place, so a reader of either is sent to the same
    // spot.
    QVERIFY2(run.failure.detail.endsWith(QStringLiteral(" at ") + place), qPrintable(run.failure.detail + " / " + place));
}

void TestWindowsModules::heartbeat_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("responding");
    // Both cases outlast the limit for a silent host; only the one that still handles messages may
    // survive it.
    for (int bits : {32, 64}) {
        const QByteArray size = QByteArray::number(bits) + "-bit ";
        // Waiting in its own modal loop for three times the limit: alive.
        QTest::newRow(size + "modal loop") << fixture("dialog", bits) << bits << true;
        // Spinning without a message loop: not responding.
        QTest::newRow(size + "spinning") << fixture("hang", bits) << bits << false;
    }
}

// Separates a module that is waiting from one that is stuck. Neither gets an answer. The dialog
// ends by its item limit after 3 s, well past the 1 s a host may stay silent, while the hanging
// module has to be ended from outside.
void TestWindowsModules::heartbeat()
{
    QFETCH(QString, library);
    QFETCH(int, bits);
    QFETCH(bool, responding);
    RUN_OR_EXPECT_NO_THIRTY_TWO_BIT(bits, library);
    IsolatedRunRequest request = requestFor(library, IHP_ANSWER_WAIT);
    request.item.SecondsTO = 3;
    // Ten heartbeats fit into the limit of 1000 ms, so one late beat on a busy machine does not
    // count as a hang.
    request.host.heartbeatIntervalMs = 100;
    request.host.notRespondingAfterMs = 1000;
    int asked = 0;
    // Stands in for the person who would be asked whether to end the host. Returning true ends it;
    // the counter shows how often the question was put.
    request.host.endWhenNotResponding = [&](int) {
        ++asked;
        return true;
    };
    const IsolatedRunOutcome run = runIsolated(request);
    if (responding) {
        QVERIFY2(run.status == IsolatedRunOutcome::Status::Completed, qPrintable(describe(run)));
        QCOMPARE(run.mmodres, 1);
        // A module in its modal loop must never bring up the question.
        QCOMPARE(asked, 0);
    } else {
        QVERIFY2(run.status == IsolatedRunOutcome::Status::HostFailed, qPrintable(describe(run)));
        QCOMPARE(int(run.failure.kind), int(HostFailure::Kind::NotResponding));
        QCOMPARE(run.failure.call, int(IHP_CALL_PrepareAndShowModal));
        // One hang, one question, although further heartbeats are missed.
        QCOMPARE(asked, 1);
    }
}

void TestWindowsModules::moduleReadingItsInput_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("bits");
    QTest::newRow("32-bit") << fixture("reads_input", 32) << 32;
    QTest::newRow("64-bit") << fixture("reads_input", 64) << 64;
    // The Linux module takes the same test. Its 64 keeps the check for 32-bit machines from
    // applying.
    QTest::newRow("Linux") << QStringLiteral(LINUX_READS_INPUT_PATH) << 64;
}

// A module that reads its standard input to the end reads nothing: the
// frames of the host's parent are not its to take.
void TestWindowsModules::moduleReadingItsInput()
{
    QFETCH(QString, library);
    QFETCH(int, bits);
    RUN_OR_EXPECT_NO_THIRTY_TWO_BIT(bits, library);
    IsolatedRunRequest request = requestFor(library);
    // A host whose pipe the module reads hangs: found out soon.
    request.host.notRespondingAfterMs = 3000;
    const IsolatedRunOutcome run = runIsolated(request);
    QVERIFY2(run.status == IsolatedRunOutcome::Status::Completed, qPrintable(describe(run)));
    QCOMPARE(run.mmodres, 1);
    // The text arrived whole, so the module took none of the bytes meant for the host.
    QCOMPARE(run.values.question.text, request.item.Text);
}

// A DLL with tens of thousands of other names gets its reply, cut as the
// Linux host cuts it, and runs.
void TestWindowsModules::manyExportsListedInPart()
{
    const QString library = kFixtureDir + QStringLiteral("/item_fixture_many_exports_64.dll");
    HostOptions options = requestFor(library).host;
    // A host that drops the reply is waited for this long only.
    options.callTimeoutMs = 60000;
    HostFailure failure;
    // Drives a session by hand instead of calling runIsolated(), because the reply to the load
    // call is what is examined here.
    std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Windows64, options, &failure);
    QVERIFY2(host, qPrintable(failure.detail));
    const std::optional<LoadReply> load = host->load(library);
    QVERIFY2(load, qPrintable(host->failure().detail));
    QCOMPARE(load->status, std::uint32_t(IHP_LOAD_OK));
    // One more than the limit: the list is filled up to it, and a last entry sums up the rest.
    QCOMPARE(load->otherExports.size(), qsizetype(IHP_MAX_OTHER_EXPORTS) + 1);
    // The fixture has 40000 other names, so the last entry counts those that did not fit.
    QCOMPARE(load->otherExports.last(), QStringLiteral("\u2026 %1 more").arg(40000 - IHP_MAX_OTHER_EXPORTS));
    // A call after the long reply shows that host and parent still agree on where the next message
    // begins.
    QVERIFY(host->prepareStartT(TMyStartRecord{}));
    host->quit();
}

void TestWindowsModules::missingExportIsNamed_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("32-bit") << 32;
    QTest::newRow("64-bit") << 64;
}

// The fixture lacks one entry point. The run must name it and stop before calling anything, which
// the call log proves.
void TestWindowsModules::missingExportIsNamed()
{
    QFETCH(int, bits);
    RUN_OR_EXPECT_NO_THIRTY_TWO_BIT(bits, fixture("no_result", bits));
    const QString callLog = scratch_->filePath(QStringLiteral("calls.log"));
    qputenv("ITEMBENCH_FIXTURE_CALL_LOG", QFile::encodeName(callLog));
    const IsolatedRunOutcome run = runIsolated(requestFor(fixture("no_result", bits)));
    QVERIFY2(run.status == IsolatedRunOutcome::Status::MissingEntryPoints, qPrintable(describe(run)));
    // Compares the whole list, so an entry point wrongly reported as missing fails as well.
    QCOMPARE(run.missingEntryPoints, QStringList{QStringLiteral("GetMyResult")});
    // Loaded and released again, nothing called.
    QFile file(callLog);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for loading and one for unloading; a call made in between would be a third.
    QCOMPARE(calls.size(), 2);
    QVERIFY(calls.first().startsWith(QStringLiteral("load ")));
    QCOMPARE(calls.last(), QStringLiteral("unload"));
}

void TestWindowsModules::wrongFilesRejectedByHeader_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    // The host programs serve as samples: real Windows executables that are at hand in both word
    // sizes.
    QTest::newRow("Windows program") << kHostDir + QStringLiteral("/item-host-64.exe")
                                     << QStringLiteral("PE executable, not a DLL");
    QTest::newRow("32-bit Windows program") << kHostDir + QStringLiteral("/item-host-32.exe")
                                            << QStringLiteral("PE executable, not a DLL");
}

// Does not ask whether the machine runs 32-bit code: the file has to be refused before that could
// matter.
void TestWindowsModules::wrongFilesRejectedByHeader()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    // Named like a module, so that only the header can tell.
    const QString named = scratch_->filePath(QStringLiteral("module.dll"));
    // QFile::copy() does not overwrite, which is no hindrance in a folder made new for each row.
    QVERIFY(QFile::copy(file, named));
    const IsolatedRunOutcome run = runIsolated(requestFor(named));
    QVERIFY2(run.status == IsolatedRunOutcome::Status::LoadFailed, qPrintable(describe(run)));
    QCOMPARE(run.reason, reason);
}

void TestWindowsModules::withoutWineSaysHowToInstall()
{
    // Points the bench at a Wine that does not exist, which gives the same situation on machines
    // with and without Wine. cleanup() removes the variable again.
    qputenv("ITEMBENCH_WINE", "/nonexistent/wine");
    // A 64-bit module, so that the lack of 32-bit support cannot be the reason reported.
    const IsolatedRunOutcome run = runIsolated(requestFor(fixture("echo", 64)));
    QVERIFY2(run.status == IsolatedRunOutcome::Status::HostFailed, qPrintable(describe(run)));
    QCOMPARE(int(run.failure.kind), int(HostFailure::Kind::StartFailed));
    QCOMPARE(int(run.failure.start.kind), int(HostStartProblem::Kind::NoWine));
    // The path that was tried is handed on, so the message can show a mistyped setting.
    QCOMPARE(run.failure.start.path, QStringLiteral("/nonexistent/wine"));
    QVERIFY(wineInstallCommand().contains(QStringLiteral("apt-get install wine wine32:i386 wine64")));
}

QTEST_MAIN(TestWindowsModules)
#include "tst_windowsmodules.moc"
