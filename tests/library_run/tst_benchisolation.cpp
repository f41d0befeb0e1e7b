// "Форма из DLL" with a module that misbehaves: the bench survives, its log
// and inputs stay as they were, and a message names the library and the
// call; a module that stops responding is ended or waited for as the user
// chooses. Also: the bench takes no input but repaints while a run is in
// progress, and a host is started ahead of the next run.
#include "BenchTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <errno.h>
#include <signal.h>

namespace {

const QString kHostProgram = QStringLiteral(ITEMBENCH_PATH);
const QString kItemModulePlugin = QStringLiteral(ITEM_MODULE_PLUGIN_PATH);
const QString kEchoFixture = QStringLiteral(FIXTURE_PLUGIN_PATH);
const QString kMisbehaving = QStringLiteral(FIXTURE_MISBEHAVING_PATH);
const QString kDataEntryPoints = QStringLiteral(FIXTURE_DATA_ENTRY_POINTS_PATH);

const char *const kMisbehaveVariable = "ITEMBENCH_FIXTURE_MISBEHAVE";

LibraryRunOptions quickIsolation()
{
    LibraryRunOptions options;
    options.host.linuxHostProgram = kHostProgram;
    options.host.heartbeatIntervalMs = 20;
    options.host.notRespondingAfterMs = 400;
    return options;
}

bool processExists(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// The process ids a fixture wrote, one a line.
QList<qint64> pidsIn(const QString &path)
{
    QList<qint64> pids;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    }
    return pids;
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class TestBenchIsolation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void misbehavingModule_data();
    void misbehavingModule();
    void notRespondingEndedOrWaitedFor();
    void dataUnderEntryPointNames();
    void noInputButRepaintWhileRunning();
    void hostStartedAhead();
    void hostForTheSettingsModuleWaitsForTheWindow();
    void leftoverProcessesEndedAndTold_data();
    void leftoverProcessesEndedAndTold();
    void recordTestAsksWhereAndTellsWhy_data();
    void recordTestAsksWhereAndTellsWhy();
};

void TestBenchIsolation::init()
{
    TFormMain::setDefaultLibraryRunOptions(quickIsolation());
}

void TestBenchIsolation::cleanup()
{
    qunsetenv(kMisbehaveVariable);
    BenchDialogs::setQuestionHandler(nullptr);
    TFormMain::setDefaultLibraryRunOptions(LibraryRunOptions());
}

void TestBenchIsolation::misbehavingModule_data()
{
    QTest::addColumn<QByteArray>("misbehave");
    QTest::addColumn<QStringList>("said");
    // The place and the backtrace come after the message, as its details.
    QTest::newRow("segv in PrepareAndShowModal")
        << QByteArray("segv@PrepareAndShowModal")
        << QStringList{"SIGSEGV (11)", "PrepareAndShowModal", "; место: ", "(libitem_fixture_misbehaving.so+0x",
                       "\n\nАдрес сбоя: 0x0\nСтек вызовов упавшего потока:\n#0 "};
    QTest::newRow("segv in a getter") << QByteArray("segv@GetMyCorrectAnswer")
                                      << QStringList{"SIGSEGV (11)", "GetMyCorrectAnswer"};
    QTest::newRow("abort") << QByteArray("abort@PrepareAndShowModal")
                           << QStringList{"SIGABRT (6)", "PrepareAndShowModal"};
    QTest::newRow("exit(3)") << QByteArray("exit3@GetMyReturnIntValue2")
                             << QStringList{"exit(3)", "GetMyReturnIntValue2"};
    QTest::newRow("crash while loading") << QByteArray("segv@load")
                                         << QStringList{"SIGSEGV (11)", "загрузка библиотеки"};
}

void TestBenchIsolation::misbehavingModule()
{
    QFETCH(QByteArray, misbehave);
    QFETCH(QStringList, said);
    // Set first: a host started ahead takes the environment of its start.
    qputenv(kMisbehaveVariable, misbehave);
    BenchWindow bench;
    RecordedMessages messages;
    // A host on its way out falls silent; on a busy machine for longer than
    // the short limit: waited for, never a box nobody answers.
    BenchDialogs::setQuestionHandler([](const QString &) { return false; });
    // A log with a report in it, and inputs typed since.
    bench.form->fnMyDLLFN = kEchoFixture;
    bench.form->BFormFromDLLClick();
    bench.child<QLineEdit>("LEText")->setText(QStringLiteral("набрано после запуска"));
    const QStringList logBefore = logLines(*bench.form);
    QCOMPARE(logBefore.size(), 16);

    bench.form->fnMyDLLFN = kMisbehaving;
    bench.form->BFormFromDLLClick();

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().first, BenchDialogs::MessageKind::Error);
    const QString message = messages.shown.first().second;
    QVERIFY2(message.contains(kMisbehaving), qPrintable(message));
    for (const QString &part : said)
        QVERIFY2(message.contains(part), qPrintable(message));
    QCOMPARE(logLines(*bench.form), logBefore);
    QCOMPARE(bench.child<QLineEdit>("LEText")->text(), QStringLiteral("набрано после запуска"));

    // And the bench goes on.
    bench.form->fnMyDLLFN = kEchoFixture;
    bench.form->BFormFromDLLClick();
    QCOMPARE(logLines(*bench.form).size(), 32);
    QCOMPARE(messages.shown.size(), 1);
}

void TestBenchIsolation::notRespondingEndedOrWaitedFor()
{
    qputenv(kMisbehaveVariable, "spin@PrepareAndShowModal");
    BenchWindow bench;
    RecordedMessages messages;
    bench.form->addLogLine(QStringLiteral("было до запуска"));
    bench.form->fnMyDLLFN = kMisbehaving;
    QStringList questions;
    BenchDialogs::setQuestionHandler([&](const QString &text) {
        questions << text;
        return questions.size() == 2; // wait once, then end it
    });
    bench.form->BFormFromDLLClick();

    QCOMPARE(questions.size(), 2);
    for (const QString &question : questions) {
        QVERIFY2(question.contains(kMisbehaving), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("PrepareAndShowModal")), qPrintable(question));
    }
    // The user ended it: nothing more to say, nothing logged.
    QCOMPARE(messages.shown.size(), 0);
    QCOMPARE(logLines(*bench.form), QStringList{QStringLiteral("было до запуска")});
}

void TestBenchIsolation::dataUnderEntryPointNames()
{
    BenchWindow bench;
    RecordedMessages messages;
    bench.form->fnMyDLLFN = kDataEntryPoints;
    bench.form->BFormFromDLLClick();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().first, BenchDialogs::MessageKind::Information);
    QCOMPARE(messages.shown.first().second,
             QStringLiteral("В библиотеке %1 нет точек входа: PrepareStartT, GetMyQuestion, GetMyResult. "
                            "Модуль не запущен.")
                 .arg(kDataEntryPoints));
    QCOMPARE(logLines(*bench.form), QStringList());
}

void TestBenchIsolation::noInputButRepaintWhileRunning()
{
    BenchWindow bench;
    bench.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.form.get()));
    LibraryRunOptions options = quickIsolation();
    options.answer = IHP_ANSWER_OK;
    options.answerAfterMs = 600;
    bench.form->setLibraryRunOptions(options);
    bench.form->fnMyDLLFN = kItemModulePlugin;

    // Meanwhile a click on the in-built run, a key into an input, and a
    // change that needs repainting.
    auto *memo = bench.child<QPlainTextEdit>("MemoDebug");
    PaintCounter paints(memo->viewport());
    auto *text = bench.child<QLineEdit>("LEText");
    const QString textBefore = text->text();
    bool poked = false;
    QTimer::singleShot(200, [&] {
        QTest::mouseClick(bench.child<QPushButton>("Button1"), Qt::LeftButton);
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("xyz"));
        paints.count = 0;
        memo->viewport()->update();
        poked = true;
    });
    bench.form->BFormFromDLLClick();

    QVERIFY(poked);
    QVERIFY2(paints.count > 0, "the window did not repaint during the run");
    QCOMPARE(text->text(), textBefore);
    // Only the library run's report: the click on the in-built run was lost.
    const QStringList lines = logLines(*bench.form);
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines.first(), QStringLiteral("OK - \"Готово\""));

    // Afterwards the window takes input again.
    QTest::keyClicks(text, QStringLiteral("!"));
    QCOMPARE(text->text(), textBefore + QLatin1Char('!'));
}

void TestBenchIsolation::hostStartedAhead()
{
    BenchWindow bench;
    QCOMPARE(bench.form->warmHostPid(), qint64(0));

    // Chosen through the file dialog: a host starts at once.
    BenchDialogs::setFileDialogHandler([](const BenchDialogs::FileDialogRequest &) {
        return std::optional<QString>(kEchoFixture);
    });
    bench.form->SpeedButton1Click();
    BenchDialogs::setFileDialogHandler(nullptr);
    const qint64 first = bench.form->warmHostPid();
    QVERIFY(processExists(first));

    // The run uses it up, and the next one is started.
    bench.form->BFormFromDLLClick();
    QCOMPARE(logLines(*bench.form).size(), 16);
    QVERIFY(!processExists(first));
    const qint64 second = bench.form->warmHostPid();
    QVERIFY(processExists(second));
    QVERIFY(second != first);

    // A bench that closes takes its waiting host along.
    bench.form.reset();
    QVERIFY(!processExists(second));
}

void TestBenchIsolation::hostForTheSettingsModuleWaitsForTheWindow()
{
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("itembench.ini"));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[fnMyDLLFN]\nfnMyDLLFN=" + QFile::encodeName(kEchoFixture) + "\n");
    file.close();

    // Nothing before the window is on screen: its start does not wait for a host.
    auto form = std::make_unique<TFormMain>(settings);
    QCOMPARE(form->warmHostPid(), qint64(0));
    QCoreApplication::processEvents();
    QCOMPARE(form->warmHostPid(), qint64(0));

    // Once it is shown and painted, the module the settings name gets its host.
    form->show();
    QTRY_VERIFY(form->warmHostPid() != 0);
    const qint64 host = form->warmHostPid();
    QVERIFY(processExists(host));
    form.reset();
    QVERIFY(!processExists(host));
}

void TestBenchIsolation::leftoverProcessesEndedAndTold_data()
{
    QTest::addColumn<QByteArray>("misbehave");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("failed"); // the run fails, so a message tells of them
    QTest::newRow("host's group, run ends well")
        << QByteArray("child@PrepareAndShowModal") << QStringLiteral("sleep 302") << false;
    QTest::newRow("own session, run ends well")
        << QByteArray("daemon@PrepareAndShowModal") << QStringLiteral("sleep 301") << false;
    QTest::newRow("host's group, module crashes")
        << QByteArray("child@PrepareAndShowModal,segv@GetMyResult") << QStringLiteral("sleep 302") << true;
}

// What a module started and left running is ended once its host is gone,
// and named: after the run's report in the log, or in the failure's message.
void TestBenchIsolation::leftoverProcessesEndedAndTold()
{
    QFETCH(QByteArray, misbehave);
    QFETCH(QString, command);
    QFETCH(bool, failed);
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    qputenv("ITEMBENCH_FIXTURE_PIDFILE", pidFile.toLocal8Bit());
    qputenv(kMisbehaveVariable, misbehave);
    const auto cleanUp = qScopeGuard([&] {
        qunsetenv("ITEMBENCH_FIXTURE_PIDFILE");
        for (const qint64 pid : pidsIn(pidFile))
            ::kill(pid_t(pid), SIGKILL);
    });
    BenchWindow bench;
    RecordedMessages messages;
    BenchDialogs::setQuestionHandler([](const QString &) { return false; });
    bench.form->fnMyDLLFN = kMisbehaving;
    bench.form->BFormFromDLLClick();

    const QList<qint64> started = pidsIn(pidFile);
    QCOMPARE(started.size(), 1);
    QVERIFY(!processExists(started.constFirst()));
    const QString told = QStringLiteral("Модуль оставил запущенные процессы (1), они завершены: %1 (pid %2)")
                             .arg(command)
                             .arg(started.constFirst());
    const QStringList lines = logLines(*bench.form);
    if (failed) {
        QCOMPARE(lines, QStringList());
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown.first().second.contains(told), qPrintable(messages.shown.first().second));
    } else {
        QCOMPARE(messages.shown.size(), 0);
        QCOMPARE(lines.size(), 17);
        QCOMPARE(lines.last(), told);
    }
}

void TestBenchIsolation::recordTestAsksWhereAndTellsWhy_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("said"); // in the message shown; empty: none
    QTest::newRow("cancelled") << true << QString();
    // The tests run offscreen: `itembench record` refuses, and the bench
    // shows what it said.
    QTest::newRow("no display") << false << QStringLiteral("there is no display");
}

// "Записать тест…" asks where to save the file, then records with the
// window's inputs through itembench record; what that says is shown.
void TestBenchIsolation::recordTestAsksWhereAndTellsWhy()
{
    QFETCH(bool, cancelled);
    QFETCH(QString, said);
    BenchWindow bench;
    bench.form->fnMyDLLFN = kItemModulePlugin;
    RecordedMessages messages;
    QList<BenchDialogs::FileDialogRequest> asked;
    const QString file = bench.folder.filePath(QStringLiteral("items"));
    BenchDialogs::setFileDialogHandler([&](const BenchDialogs::FileDialogRequest &request) -> std::optional<QString> {
        asked << request;
        return cancelled ? std::nullopt : std::optional<QString>(file);
    });
    const auto reset = qScopeGuard([] { BenchDialogs::setFileDialogHandler(nullptr); });
    bench.form->RecordTestClick();
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().save);
    QCOMPARE(asked.first().filters, QStringList{QStringLiteral("Тесты (*.toml)")});
    QVERIFY2(asked.first().suggestedPath.endsWith(QStringLiteral("-тест.toml")), qPrintable(asked.first().suggestedPath));
    if (said.isEmpty()) {
        QVERIFY(messages.shown.isEmpty());
    } else {
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().first, BenchDialogs::MessageKind::Error);
        const QString &text = messages.shown.first().second;
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось записать тест модуля %1.").arg(kItemModulePlugin)),
                 qPrintable(text));
        QVERIFY2(text.contains(said), qPrintable(text));
    }
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".toml")));
    QCOMPARE(logLines(*bench.form), QStringList());
}

QTEST_MAIN(TestBenchIsolation)
#include "tst_benchisolation.moc"
