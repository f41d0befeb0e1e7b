// The library run ("Форма из DLL"): which file it loads and when it stops
// without loading, what the library receives, the report it writes, how it
// deals with a library that lacks entry points or throws, that the library
// is released after each run, and the choice of the library file.
#include "BenchTestSupport.h"
#include "DateTimePicker.h"
#include "ItemEntryPoints.h"
#include "ManualClock.h"
#include "ModalDriver.h"
#include "SpinEdit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QToolButton>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <memory>

namespace {

// The path macros have to expand to string literals, because QStringLiteral builds its data at
// compile time.
const QString kItemModulePlugin = QStringLiteral(ITEM_MODULE_PLUGIN_PATH);
const QString kFixture = QStringLiteral(FIXTURE_PLUGIN_PATH);
const QString kFixtureNoResult = QStringLiteral(FIXTURE_NO_RESULT_PATH);
const QString kFixtureNoShowQuestion = QStringLiteral(FIXTURE_NO_SHOW_QUESTION_PATH);
const QString kFixtureThrowing = QStringLiteral(FIXTURE_THROWING_PATH);

// Both variables steer the fixture from outside. A host process gets a copy of the environment
// when it starts, so a value set after that does not reach a fixture running in it.
const char *const kCallLogVariable = "ITEMBENCH_FIXTURE_CALL_LOG";
const char *const kResultVariable = "ITEMBENCH_FIXTURE_RESULT";

// Whether the library at path is loaded in this process now; loads nothing.
bool isLoaded(const QString &path)
{
    // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle still
    // counts as a reference. Without the dlclose below, the check itself would keep the library
    // loaded and later checks would report it as never released.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

QString canonical(const QString &path)
{
    // Resolves symbolic links and relative parts so that two spellings of one file compare equal.
    // A file that does not exist gives an empty string.
    return QFileInfo(path).canonicalFilePath();
}

// The file whose code an object's class comes from: the library or program
// that holds its virtual table.
QString moduleOfClass(const QObject *object)
{
    // A QObject has virtual functions, so on this platform its first word points to the virtual
    // table of its real class. The class name would not do here: the program and the plug-in may
    // both hold a class of that name, while the table's address tells the two copies apart.
    const void *vtable = *reinterpret_cast<const void *const *>(object);
    Dl_info info{};
    if (!dladdr(vtable, &info) || !info.dli_fname)
        return QString();
    return canonical(QFile::decodeName(info.dli_fname));
}

// The line that follows label in a run report.
QString valueAfter(const QStringList &lines, const QString &label)
{
    // Finds the first exact match, so to read a second report the caller must cut the first one
    // off. A label that is absent or stands last gives "<no label>", which makes the comparison
    // fail with the label in its output.
    const qsizetype at = lines.indexOf(label);
    return at >= 0 && at + 1 < lines.size() ? lines.at(at + 1) : QStringLiteral("<no %1>").arg(label);
}

// The fixture's rendering of the integers it received, "name=value ...".
QMap<QString, QString> receivedIntegers(const QString &rendering)
{
    // For example "ID=5 iidw1=0" becomes ID -> 5 and iidw1 -> 0. A repeated name keeps its last
    // value, so the number of fields shows whether a name was lost.
    QMap<QString, QString> fields;
    for (const QString &field : rendering.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        fields.insert(field.left(equals), field.mid(equals + 1));
    }
    return fields;
}

// What the program writes to standard error while this object lives.
class StandardErrorCapture {
public:
    // Redirects the descriptor and not just the stdio stream, so output written straight to
    // descriptor 2 is caught too. The flush comes first so that text buffered earlier still goes
    // to the old destination.
    explicit StandardErrorCapture(const QString &path)
        : path_(path)
    {
        std::fflush(stderr);
        // Keeps the original destination alive under another number. It is the only way back once
        // dup2 has replaced descriptor 2.
        saved_ = dup(STDERR_FILENO);
        const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        // Descriptor 2 now refers to the file by itself, so the extra descriptor can go.
        close(fd);
    }
    // Puts standard error back even when a failing check leaves the test before text() is called.
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // Ends the capture before reading, so the file is complete. Calling it again reads the same
    // file, and nothing written in between is added.
    QString text()
    {
        restore();
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<capture unreadable>");
        return QString::fromLocal8Bit(file.readAll());
    }

private:
    void restore()
    {
        // A negative saved_ means standard error is already back, so text() followed by the
        // destructor restores it once.
        if (saved_ < 0)
            return;
        // Text still buffered belongs to the capture, so it has to be flushed while descriptor 2
        // points to the file.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    QString path_;
    int saved_ = -1;
};

// Answers the file dialog from a list and notes what it was asked.
struct ScriptedFileDialog {
    // Answers are used up from the front. An empty optional stands for a cancelled dialog, and so
    // does asking again once the list has run out.
    QList<std::optional<QString>> answers;
    QList<BenchDialogs::FileDialogRequest> requests;

    ScriptedFileDialog()
    {
        // The handler holds a pointer to this object, so the object must stay where it is and
        // remove the handler when it dies. That is why copying is deleted.
        BenchDialogs::setFileDialogHandler([this](const BenchDialogs::FileDialogRequest &request) {
            requests << request;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
    }
    ~ScriptedFileDialog() { BenchDialogs::setFileDialogHandler(nullptr); }
    ScriptedFileDialog(const ScriptedFileDialog &) = delete;
    ScriptedFileDialog &operator=(const ScriptedFileDialog &) = delete;
};

// Leaves the isolated flag untouched and so relies on a default LibraryRunOptions being isolated.
// The host program has to be named again because these options are built from scratch and not from
// the ones init() installed.
LibraryRunOptions isolatedOptions()
{
    LibraryRunOptions options;
    options.host.linuxHostProgram = QStringLiteral(ITEMBENCH_PATH);
    return options;
}

} // namespace

// The global "isolated" column multiplies with a test's own rows: libraryResultGivesOutcomeLine
// has five rows and so runs ten times. init() and cleanup() surround each of these runs, so no run
// sees the log, folder or environment of the one before.
class TestLibraryRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void pluginReportEqualsInBuiltReport_data();
    void pluginReportEqualsInBuiltReport();
    void libraryReceivesTheInputs();
    void entryPointsCalledInOrderThenReleased();
    void libraryResultGivesOutcomeLine_data();
    void libraryResultGivesOutcomeLine();

    void stopsWithoutLoading_data();
    void stopsWithoutLoading();
    void relativePathLoadsFileInCurrentFolder();
    void symbolicLinkRunsItsTarget();

    void missingEntryPoints_data();
    void missingEntryPoints();
    void exceptionFromLibraryKeepsItLoaded();
    void eachRunLoadsAfresh_data();
    void eachRunLoadsAfresh();

    void fileDialog_data();
    void fileDialog();
    void typedPathIsIgnored();

private:
    // Reads the lines the fixture wrote in the order of the calls. A log that was never created
    // gives an empty list, which the tests take as proof that no fixture was loaded.
    QStringList callLog() const;
    // The call log without the getters, whose order is the report's.
    QStringList callLogWithoutGetters() const;

    // Lives for one test run and holds the call log. startFolder_, in contrast, is taken once and
    // used to leave this folder before it is deleted.
    std::unique_ptr<QTemporaryDir> scratch_;
    QString callLogPath_;
    QString startFolder_;
};

// Checks the libraries before any test, because a missing one would otherwise show up as puzzling
// failures in many tests. When this function fails, Qt Test runs none of the tests.
void TestLibraryRun::initTestCase()
{
    for (const QString &path : {kItemModulePlugin, kFixture, kFixtureNoResult, kFixtureNoShowQuestion,
                                kFixtureThrowing})
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    startFolder_ = QDir::currentPath();
}

// Every test runs the library both ways: in an item host process, as the
// bench does by default, and in the bench's own process (--in-process).
void TestLibraryRun::initTestCase_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::newRow("isolated") << true;
    QTest::newRow("in-process") << false;
}

void TestLibraryRun::init()
{
    QFETCH_GLOBAL(bool, isolated);
    LibraryRunOptions options;
    options.isolated = isolated;
    options.host.linuxHostProgram = QStringLiteral(ITEMBENCH_PATH);
    // Has to happen before a test builds its window, so that the window starts out with the mode
    // of the current row.
    TFormMain::setDefaultLibraryRunOptions(options);

    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    callLogPath_ = scratch_->filePath(QStringLiteral("calls.log"));
    // Set here, ahead of any run, so that a host started later inherits it and its fixture writes
    // to the same log as one loaded in this process.
    qputenv(kCallLogVariable, QFile::encodeName(callLogPath_));
    // A value left in the shell that started the tests would change the fixture's outcome in tests
    // that expect its default.
    qunsetenv(kResultVariable);
}

// Runs after failed tests as well, so whatever a test may have left set in the process is reset
// here and not at the end of the test.
void TestLibraryRun::cleanup()
{
    qunsetenv(kCallLogVariable);
    qunsetenv(kResultVariable);
    // Must come before scratch_ is reset: some tests make the scratch folder current, and the
    // process should not be left standing in a deleted folder.
    QDir::setCurrent(startFolder_);
    BenchDialogs::setFileDialogHandler(nullptr);
    BenchDialogs::setMessageHandler(nullptr);
    TFormMain::setDefaultLibraryRunOptions(LibraryRunOptions());
    scratch_.reset();
}

QStringList TestLibraryRun::callLog() const
{
    QFile file(callLogPath_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The part after the last line break is empty and is dropped, so "load x\nunload\n" gives two
    // entries.
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList TestLibraryRun::callLogWithoutGetters() const
{
    QStringList calls = callLog();
    // What stays of a normal run is five entries: load, PrepareStartT, PrepareAndShowModal,
    // DestroyMyDLGForm and unload.
    calls.removeIf([](const QString &call) { return call.startsWith(QLatin1String("GetMy")); });
    return calls;
}

void TestLibraryRun::pluginReportEqualsInBuiltReport_data()
{
    // A row names one ending twice, as the button's object name and as the answer code. The
    // isolated run uses the code and the in-built run presses the button, so the two must mean the
    // same or the reports differ.
    QTest::addColumn<QString>("button");
    QTest::addColumn<std::uint32_t>("answer");
    QTest::newRow("Не знаю") << "BBCancel" << std::uint32_t(IHP_ANSWER_DONT_KNOW);
    QTest::newRow("Готово") << "BBOk" << std::uint32_t(IHP_ANSWER_OK);
    QTest::newRow("Выйти из теста") << "BBOut" << std::uint32_t(IHP_ANSWER_LEAVE);
}

// Runs the library first, then the in-built module with the same inputs in the same window, and
// requires the two reports to be equal line by line.
void TestLibraryRun::pluginReportEqualsInBuiltReport()
{
    QFETCH_GLOBAL(bool, isolated);
    QFETCH(QString, button);
    QFETCH(std::uint32_t, answer);
    BenchWindow bench;
    bench.form->fnMyDLLFN = kItemModulePlugin;

    QString windowCode;
    if (isolated) {
        // The window lives in the host: the same button, pressed there.
        LibraryRunOptions options = isolatedOptions();
        options.answer = answer;
        bench.form->setLibraryRunOptions(options);
        bench.form->BFormFromDLLClick();
    } else {
        // The window shown is the plug-in's own copy of the item window
        // class, not the one built into this program.
        whenModalShown([&](QWidget *window) {
            // Looked up while the window is open. After the run the plug-in is unloaded and the
            // address of its virtual table would no longer lead to a file.
            windowCode = moduleOfClass(window);
            pressButton(window, qPrintable(button));
        });
        bench.form->BFormFromDLLClick();
        QCOMPARE(windowCode, canonical(kItemModulePlugin));
    }
    const QStringList fromLibrary = logLines(*bench.form);
    // A run's report takes 16 lines; tests with two runs expect 32 and find the second report at
    // index 16.
    QCOMPARE(fromLibrary.size(), 16);
    // The first line is blank for a result the bench does not recognise. Without this check two
    // reports that both missed the answer would still compare equal.
    QVERIFY(!fromLibrary.first().isEmpty());
    QVERIFY2(!isLoaded(kItemModulePlugin), "the plug-in is still loaded after the run");

    // The same inputs through the in-built module, ended the same way.
    bench.form->MemoDebugDblClick();
    // Emptied so that a value left from the plug-in's window cannot pass for the in-built one.
    windowCode.clear();
    whenModalShown([&](QWidget *window) {
        windowCode = moduleOfClass(window);
        pressButton(window, qPrintable(button));
    });
    bench.form->Button1Click();
    QVERIFY(!windowCode.isEmpty());
    QVERIFY(windowCode != canonical(kItemModulePlugin));
    // Compares the whole log, so the double click above has to have emptied it; otherwise 32 lines
    // would stand against 16.
    QCOMPARE(logLines(*bench.form), fromLibrary);
}

// Gives the inputs values that can be told apart and reads back what the fixture says it received,
// so swapped, shortened or trimmed arguments show up.
void TestLibraryRun::libraryReceivesTheInputs()
{
    BenchWindow bench;
    bench.form->fnMyDLLFN = kFixture;
    // The two ends of the signed 32-bit range show that numbers cross to the library without
    // losing their sign or being narrowed.
    bench.child<SpinEdit>("SpinEdit1")->setValue(std::numeric_limits<std::int32_t>::min());
    bench.child<SpinEdit>("SpinEdit2")->setValue(std::numeric_limits<std::int32_t>::max());
    bench.child<QLineEdit>("LEText")->setText(QStringLiteral("Вопрос: сколько будет 2 + 2?"));
    bench.child<QLineEdit>("LETestImageFN")->setText(QStringLiteral("картинка.png"));
    // One empty name among the three, and below it one with spaces at both ends: the first must
    // arrive as empty and the second untrimmed.
    bench.child<QLineEdit>("LETestSoundFN")->clear();
    bench.child<QLineEdit>("LETestMovieFN")->setText(QStringLiteral(" фильм.avi "));
    bench.child<QLineEdit>("LEMyScript")->setText(QStringLiteral("сценарий.so"));
    bench.child<SpinEdit>("SEAnswersType")->setValue(7);
    bench.child<SpinEdit>("SEWeightTest")->setValue(-8);
    bench.child<SpinEdit>("SESecondsTO")->setValue(0);
    bench.child<SpinEdit>("SEiCurSecForTO")->setValue(-600);
    bench.child<QComboBox>("CBmyLessonType")->setCurrentIndex(3);

    // The start time is the moment of the click.
    ManualClock clock(QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58, 987), Qt::LocalTime)
                          .toMSecsSinceEpoch());
    // Has to be in place before the click, since the start time is read then. With the time fixed,
    // its parts can be compared exactly, down to the 987 milliseconds.
    ScopedItemClock useClock(clock);
    bench.form->BFormFromDLLClick();

    const QStringList lines = logLines(*bench.form);
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines.at(0), QStringLiteral("OK - \"Готово\""));
    QCOMPARE(valueAfter(lines, "GetMyQuestion:"), QStringLiteral("Вопрос: сколько будет 2 + 2?"));
    QCOMPARE(valueAfter(lines, "GetMyScriptForReturn:"), QStringLiteral("сценарий.so"));
    // The fixture joins the image, sound and movie names with "|". The sound is empty, so
    // "картинка.png" + "|" + "" + "|" + " фильм.avi " gives two bars in a row.
    QCOMPARE(valueAfter(lines, "GetMyCorrectAnswer:"), QStringLiteral("картинка.png|| фильм.avi "));
    QCOMPARE(valueAfter(lines, "GetMyReturnIntValue1:"), QStringLiteral("-2147483648"));

    const QMap<QString, QString> received = receivedIntegers(valueAfter(lines, "GetMyEntAnswer:"));
    // The names are the fixture's own: SpinEdit1 arrives as ID and SpinEdit2 as MyTestType. iidw1
    // and iidw2 have no input set above and are expected as 0.
    const QList<std::pair<const char *, const char *>> expected = {
        {"ID", "-2147483648"},  {"MyTestType", "2147483647"}, {"AnswersType", "7"},
        {"WeightTest", "-8"},   {"SecondsTO", "0"},           {"iidw1", "0"},
        {"iidw2", "0"},         {"iCurSecForTO", "-600"},     {"myLessonType", "3"},
        {"idtSLYear", "2031"},  {"idtSLMonth", "12"},         {"idtSLDay", "31"},
        {"idtSLHour", "23"},    {"idtSLMin", "59"},           {"idtSLSec", "58"},
        {"idtSLmSec", "987"},
    };
    // The loop below looks only at the 16 expected names, so the count is what catches an extra
    // field.
    QCOMPARE(received.size(), expected.size());
    for (const auto &[name, value] : expected)
        QCOMPARE(received.value(QLatin1String(name), QStringLiteral("<missing>")), QLatin1String(value));
    QCOMPARE(bench.child<DateTimePicker>("DTPStartLesson")->value(), clock.now());
}

void TestLibraryRun::entryPointsCalledInOrderThenReleased()
{
    BenchWindow bench;
    bench.form->fnMyDLLFN = kFixture;
    bench.form->BFormFromDLLClick();

    // Compared as a whole, so a call made twice, left out or out of turn fails as well.
    const QStringList expected = {QStringLiteral("load ") + kFixture,
                                  QStringLiteral("PrepareStartT"),
                                  QStringLiteral("PrepareAndShowModal"),
                                  QStringLiteral("DestroyMyDLGForm"),
                                  QStringLiteral("unload")};
    QCOMPARE(callLogWithoutGetters(), expected);
    // Every getter, all between the window and its release (an item host
    // also calls the others between two readings of a text).
    const QStringList calls = callLog();
    const qsizetype shown = calls.indexOf(QStringLiteral("PrepareAndShowModal"));
    const qsizetype destroyed = calls.indexOf(QStringLiteral("DestroyMyDLGForm"));
    // Takes the entries strictly between the two calls: with the window at index 2 and the release
    // at index 12, these are the nine from 3 to 11. Sorting and dropping repeats then leaves the
    // set of getters, whatever their order or number.
    QStringList getters = calls.mid(shown + 1, destroyed - shown - 1);
    getters.sort();
    getters.removeDuplicates();
    QCOMPARE(getters, QStringList({"GetMyCorrectAnswer", "GetMyEntAnswer", "GetMyQuestion",
                                   "GetMyResult", "GetMyReturnIntValue1", "GetMyReturnIntValue2",
                                   "GetMyScriptForReturn"}));
    // The report was read before DestroyMyDLGForm: none had been counted.
    QCOMPARE(valueAfter(logLines(*bench.form), "GetMyResult:"), QStringLiteral("0"));
    QVERIFY(!isLoaded(kFixture));
}

void TestLibraryRun::libraryResultGivesOutcomeLine_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("1") << QByteArray("1") << QStringLiteral("OK - \"Готово\"");
    QTest::newRow("2") << QByteArray("2") << QStringLiteral("Cancel - \"Не знаю\"");
    QTest::newRow("5") << QByteArray("5") << QStringLiteral("Ignore - \"Выйти из теста\"");
    // Results without a known answer still produce an outcome line, but a blank one, so the report
    // keeps its 16 lines.
    QTest::newRow("0") << QByteArray("0") << QString();
    QTest::newRow("-5") << QByteArray("-5") << QString();
}

void TestLibraryRun::libraryResultGivesOutcomeLine()
{
    QFETCH(QByteArray, result);
    QFETCH(QString, outcome);
    // Set before the window exists, so that a host started at any later point carries the value.
    qputenv(kResultVariable, result);
    BenchWindow bench;
    bench.form->fnMyDLLFN = kFixture;
    bench.form->BFormFromDLLClick();
    const QStringList lines = logLines(*bench.form);
    QCOMPARE(lines.size(), 16);
    // The next check finds the first label at index 1, which shows that a blank outcome keeps its
    // line and is not left out.
    QCOMPARE(lines.at(0), outcome);
    QCOMPARE(lines.at(1), QStringLiteral("GetMyQuestion:"));
}

void TestLibraryRun::stopsWithoutLoading_data()
{
    // Paths: "@" stands for a scratch folder, which is also the current one.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("reasonOnStandardError");
    // The only silent case: with no library chosen there is no path to complain about, while the
    // other rows must name theirs on standard error.
    QTest::newRow("empty path") << QString() << false;
    QTest::newRow("missing file") << "@/libabsent.so" << true;
    QTest::newRow("text file") << "@/notes.so" << true;
    QTest::newRow("directory") << "@/folder.so" << true;
    QTest::newRow("link to a directory") << "@/folder-link.so" << true;
    QTest::newRow("dangling link") << "@/dangling.so" << true;
    // Bare names the loader would find on its own search path but that are
    // not in the current folder.
    QTest::newRow("bare name on the system path") << "libc.so.6" << true;
    QTest::newRow("bare name on LD_LIBRARY_PATH") << QFileInfo(kFixture).fileName() << true;
}

void TestLibraryRun::stopsWithoutLoading()
{
    QFETCH(QString, path);
    QFETCH(bool, reasonOnStandardError);
    const QString folder = scratch_->path();
    path.replace(QLatin1Char('@'), folder);

    // All the files are made for each row, though a row uses at most one of them. That keeps the
    // rows free of setup of their own.
    QFile notes(folder + QStringLiteral("/notes.so"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a library\n");
    notes.close();
    QVERIFY(QDir(folder).mkdir(QStringLiteral("folder.so")));
    QVERIFY(QFile::link(folder + QStringLiteral("/folder.so"), folder + QStringLiteral("/folder-link.so")));
    // The target is never created; a symbolic link may point to nothing, which is the case wanted
    // here.
    QVERIFY(QFile::link(folder + QStringLiteral("/gone.so"), folder + QStringLiteral("/dangling.so")));
    QVERIFY(QDir::setCurrent(folder));
    if (path == QFileInfo(kFixture).fileName()) {
        // The loader really finds this name, so loading it would show.
        const QString fixtureFolder = QFileInfo(kFixture).absolutePath();
        // Without this folder on the search path the row would pass for the wrong reason, as the
        // loader could not have found the name anyway.
        if (!qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':')).contains(fixtureFolder))
            QSKIP("the fixture folder is not on LD_LIBRARY_PATH (ctest puts it there)");
        void *found = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(found, "the fixture folder is not on LD_LIBRARY_PATH");
        dlclose(found);
        // The trial load above made the fixture write to the call log. Those entries must go, or
        // the check for an empty log below would fail.
        QFile::remove(callLogPath_);
    }

    BenchWindow bench;
    bench.form->fnMyDLLFN = path;
    RecordedMessages messages;
    ManualClock clock;
    ScopedItemClock useClock(clock);
    QString standardError;
    {
        // The capture covers the click alone. text() puts standard error back before any check
        // runs.
        StandardErrorCapture capture(folder + QStringLiteral("/stderr.txt"));
        bench.form->BFormFromDLLClick();
        standardError = capture.text();
    }

    QCOMPARE(logLines(*bench.form), QStringList());
    QCOMPARE(messages.shown.size(), 0);
    QCOMPARE(callLog(), QStringList());
    // The inputs were gathered all the same: the picker shows the click time.
    QCOMPARE(bench.child<DateTimePicker>("DTPStartLesson")->value(), clock.now());
    if (reasonOnStandardError)
        QVERIFY2(standardError.contains(path), qPrintable(standardError));
    else
        QCOMPARE(standardError, QString());
}

void TestLibraryRun::relativePathLoadsFileInCurrentFolder()
{
    // A copy under the very name the loader would find on LD_LIBRARY_PATH.
    const QString name = QFileInfo(kFixture).fileName();
    // Two files now answer to the same bare name, the copy in the current folder and the fixture
    // itself, so the path in the call log tells which one was loaded.
    const QString copy = scratch_->filePath(name);
    QVERIFY(QFile::copy(kFixture, copy));
    QVERIFY(QDir::setCurrent(scratch_->path()));

    BenchWindow bench;
    bench.form->fnMyDLLFN = name;
    bench.form->BFormFromDLLClick();

    QCOMPARE(logLines(*bench.form).size(), 16);
    const QStringList calls = callLog();
    QVERIFY(!calls.isEmpty());
    QVERIFY2(calls.first().startsWith(QLatin1String("load ")), qPrintable(calls.first()));
    // The path starts after the five characters of "load ". Both sides are made canonical because
    // the fixture may report the copy by a relative name or through a link.
    QCOMPARE(canonical(calls.first().mid(5)), canonical(copy));
    QCOMPARE(calls.last(), QStringLiteral("unload"));
    // The chosen name stays as given and is not replaced by the full path used for loading.
    QCOMPARE(bench.form->fnMyDLLFN, name);
}

void TestLibraryRun::symbolicLinkRunsItsTarget()
{
    const QString link = scratch_->filePath(QStringLiteral("linked-item.so"));
    QVERIFY(QFile::link(kFixture, link));

    BenchWindow bench;
    bench.form->fnMyDLLFN = link;
    RecordedMessages messages;
    bench.form->BFormFromDLLClick();

    const QStringList lines = logLines(*bench.form);
    QCOMPARE(lines.size(), 16);
    // The fixture counts its runs since it was loaded, so 1 means a fresh load.
    QCOMPARE(valueAfter(lines, "GetMyReturnIntValue2:"), QStringLiteral("1"));
    QCOMPARE(messages.shown.size(), 0);
    QCOMPARE(callLogWithoutGetters().size(), 5);
    QCOMPARE(canonical(callLog().first().mid(5)), canonical(kFixture));
    QVERIFY(!isLoaded(kFixture));
}

void TestLibraryRun::missingEntryPoints_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("GetMyResult") << kFixtureNoResult << QStringList{"GetMyResult"};
    QTest::newRow("PrepareAndShowModal, GetMyQuestion")
        << kFixtureNoShowQuestion << QStringList{"PrepareAndShowModal", "GetMyQuestion"};
}

// A library that lacks entry points must be refused before any of its functions is called, with
// one message that lists what is missing.
void TestLibraryRun::missingEntryPoints()
{
    QFETCH(QString, path);
    QFETCH(QStringList, missing);
    BenchWindow bench;
    bench.form->fnMyDLLFN = path;
    RecordedMessages messages;
    bench.form->BFormFromDLLClick();

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().first, BenchDialogs::MessageKind::Information);
    const QString message = messages.shown.first().second;
    QVERIFY2(message.contains(path), qPrintable(message));
    // Exactly the missing names, in lookup order.
    QVERIFY2(message.contains(missing.join(QStringLiteral(", "))), qPrintable(message));
    // Goes through the complete list of names, so one reported without being absent fails too. The
    // message also contains the path, so a fixture's file name must not contain an entry point's
    // name.
    for (const char *name : kItemEntryPointNames) {
        const QString entryPoint = QString::fromLatin1(name);
        QVERIFY2(message.contains(entryPoint) == missing.contains(entryPoint), qPrintable(entryPoint));
    }

    QCOMPARE(logLines(*bench.form), QStringList());
    // Loaded and released again, none of its functions called.
    QCOMPARE(callLog(), QStringList({QStringLiteral("load ") + path, QStringLiteral("unload")}));
    QVERIFY(!isLoaded(path));
}

// Covers both ways of handling a throwing library. In a host the exception ends with that process;
// in the bench's own process the library has to stay loaded, because the exception's type and
// destructor may be code inside it.
void TestLibraryRun::exceptionFromLibraryKeepsItLoaded()
{
    QFETCH_GLOBAL(bool, isolated);
    BenchWindow bench;
    bench.form->fnMyDLLFN = kFixtureThrowing;
    RecordedMessages messages;
    // Through the button, as the error box belongs to the window's handling
    // of the click.
    QTest::mouseClick(bench.child<QPushButton>("BFormFromDLL"), Qt::LeftButton);

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().first, BenchDialogs::MessageKind::Error);
    const QString message = messages.shown.first().second;
    if (isolated) {
        // The host caught it and ended; the message says where it came from.
        for (const QString &part : {QStringLiteral("Сбой модуля: окно не создано"), kFixtureThrowing,
                                    QStringLiteral("PrepareAndShowModal")})
            QVERIFY2(message.contains(part), qPrintable(message));
    } else {
        // In the bench's own process the box shows the exception's text alone, hence an exact
        // comparison. The isolated message adds the library and the call and is checked by parts.
        QCOMPARE(message, QStringLiteral("Сбой модуля: окно не создано"));
        QVERIFY2(isLoaded(kFixtureThrowing), "a library whose exception was handled was unloaded");
    }
    QCOMPARE(logLines(*bench.form), QStringList());

    // The window goes on working with another library.
    bench.form->fnMyDLLFN = kFixture;
    QTest::mouseClick(bench.child<QPushButton>("BFormFromDLL"), Qt::LeftButton);
    // Still one message in total, the one from the throwing library: the second run added none.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(logLines(*bench.form).size(), 16);
}

void TestLibraryRun::eachRunLoadsAfresh_data()
{
    QTest::addColumn<bool>("heldByTest");
    QTest::addColumn<QString>("secondCount");
    QTest::newRow("released between runs") << false << "1";
    // Control: while the test holds the library, its state carries over.
    QTest::newRow("held by the test") << true << "2";
}

// Uses the fixture's run counter as a probe: it starts again when the library is loaded anew and
// goes on counting when the library stayed in memory.
void TestLibraryRun::eachRunLoadsAfresh()
{
    QFETCH_GLOBAL(bool, isolated);
    QFETCH(bool, heldByTest);
    QFETCH(QString, secondCount);
    // What this process holds is nothing to a host's own copy.
    if (isolated)
        secondCount = QStringLiteral("1");
    void *held = nullptr;
    if (heldByTest) {
        // The loader counts references, so while the test holds this one, the bench's own release
        // cannot unload the library from this process.
        held = dlopen(QFile::encodeName(kFixture).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY(held);
    }

    BenchWindow bench;
    bench.form->fnMyDLLFN = kFixture;
    bench.form->BFormFromDLLClick();
    bench.form->BFormFromDLLClick();
    if (held)
        dlclose(held);

    const QStringList lines = logLines(*bench.form);
    QCOMPARE(lines.size(), 32);
    QCOMPARE(valueAfter(lines, "GetMyReturnIntValue2:"), QStringLiteral("1"));
    // Cutting off the first 16 lines makes valueAfter find the label in the second report; on the
    // full list it would return the first run's value again.
    QCOMPARE(valueAfter(lines.mid(16), "GetMyReturnIntValue2:"), secondCount);
    // Held, the library was loaded and unloaded once; else once per run.
    // A host loads its own copy each run, besides the test's.
    const int loads = isolated ? 2 + int(heldByTest) : heldByTest ? 1 : 2;
    // Isolated, two runs make 2 loads, or 3 with the test's own. In-process, holding the library
    // leaves 1 load in all, and without it there are 2.
    QCOMPARE(callLog().count(QStringLiteral("load ") + kFixture), loads);
    // Equal to the loads only because the test gave up its own reference before this point, so
    // that the held copy has written its "unload" too.
    QCOMPARE(callLog().count(QStringLiteral("unload")), loads);
    QVERIFY(!isLoaded(kFixture));
}

void TestLibraryRun::fileDialog_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("expected");
    // Cancelling must keep the earlier choice and not clear it, so the expected path is that of
    // the first dialog.
    QTest::newRow("cancelled") << std::optional<QString>() << "/first/libchosen.so";
    QTest::newRow("confirmed") << std::optional<QString>(QStringLiteral("/second/libмодуль.so.2"))
                               << "/second/libмодуль.so.2";
}

void TestLibraryRun::fileDialog()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, expected);
    BenchWindow bench;
    ScriptedFileDialog dialog;
    // The first answer puts a known path in place; only then can a cancelled second dialog be told
    // from one that was never used.
    dialog.answers = {QStringLiteral("/first/libchosen.so"), answer};

    auto *button = bench.child<QToolButton>("SpeedButton1");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(bench.form->fnMyDLLFN, QStringLiteral("/first/libchosen.so"));
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(bench.form->fnMyDLLFN, expected);
    QCOMPARE(bench.child<QLineEdit>("LEFN")->text(), expected);
    QCOMPARE(dialog.requests.size(), 2);
    for (const BenchDialogs::FileDialogRequest &request : dialog.requests) {
        // The .so filter is listed last but preselected. Its second pattern, *.so.*, admits names
        // with a version at the end such as "libмодуль.so.2".
        QCOMPARE(request.filters, QStringList({"*.dll (*.dll)", "*.* (*)", "*.so (*.so *.so.*)"}));
        QCOMPARE(request.selectedFilter, QStringLiteral("*.so (*.so *.so.*)"));
    }
}

// The edit only displays the path. A run goes by fnMyDLLFN, which the file dialog sets and typing
// leaves alone.
void TestLibraryRun::typedPathIsIgnored()
{
    BenchWindow bench;
    RecordedMessages messages;
    auto *edit = bench.child<QLineEdit>("LEFN");
    auto *run = bench.child<QPushButton>("BFormFromDLL");

    // Nothing chosen: a library typed in is not run.
    QTest::keyClicks(edit, kFixture);
    // Makes sure the keys really arrived. If the edit refused them, the checks below would pass
    // without testing anything.
    QCOMPARE(edit->text(), kFixture);
    QTest::mouseClick(run, Qt::LeftButton);
    QCOMPARE(logLines(*bench.form), QStringList());
    QCOMPARE(callLog(), QStringList());
    QCOMPARE(bench.form->fnMyDLLFN, QString());

    // Chosen, then another path typed over it: the chosen one runs.
    {
        // The inner block removes the dialog handler as soon as the choice is made.
        ScriptedFileDialog dialog;
        dialog.answers = {kFixture};
        QTest::mouseClick(bench.child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    }
    // Selected first so that the typing replaces the chosen path instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, kFixtureNoResult);
    QCOMPARE(edit->text(), kFixtureNoResult);
    QTest::mouseClick(run, Qt::LeftButton);

    QCOMPARE(bench.form->fnMyDLLFN, kFixture);
    // The library typed in lacks GetMyResult and would have brought up a message and no report. No
    // message and 16 lines show that the chosen one ran.
    QCOMPARE(messages.shown.size(), 0);
    QCOMPARE(logLines(*bench.form).size(), 16);
    QCOMPARE(callLog().first(), QStringLiteral("load ") + kFixture);
}

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLibraryRun)
#include "tst_libraryrun.moc"
