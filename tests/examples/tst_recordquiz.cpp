// `itembench record` of the quiz example as a person uses it: on an X
// server of the test's own (Xvfb), the person is played by xdotool, whose
// clicks and keys are real X events at the controls; the file written is
// compared with what was done and then replayed through run --step/--expect,
// which must pass. Also: a window closed through its frame (the message a
// window manager sends), a module without a window, no display at all; and
// run --show and test --show, the steps slowed on the display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <toml++/toml.h>
#include <xcb/xcb.h>

#include <cstring>

namespace {

// The result of a process that has ended. An exit code of -1 marks one that did not exit by
// itself, so no test that expects 0 or 2 can take it for a proper end.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits for a started process and collects all that it wrote and nobody has read yet. The tests
// that must act while a process runs start it themselves and come here at the end.
Finished finish(QProcess &process, int timeoutMs)
{
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // kill() only sends the signal. The second wait lets QProcess take note of the end, so
        // that the exit status below is final and the object is not destroyed with its process
        // running.
        process.waitForFinished();
    }
    // A crashed or killed process has no exit code of its own and gives -1. Its output is returned
    // all the same, for the failure messages.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QString quiz()
{
    // Empty when the variable is not set, which initTestCase() reports.
    return QString::fromLocal8Bit(qgetenv("EXAMPLE_QT_QUIZ_PLUGIN"));
}

// Given to record, looked for in the file it writes and passed on to the replay, so Cyrillic text
// is checked all the way through the command line and the TOML file.
const QString kQuestion = QStringLiteral("Какая река самая длинная в Европе?");

// The test's X server and what runs on it.
class XServer {
public:
    // Covers the case where cleanupTestCase() did not stop the server; after it did, stop() finds
    // nothing running.
    ~XServer() { stop(); }

    // Empty when it started, else why not.
    QString start()
    {
        // Both programs are looked for before anything is started, so that a machine without them
        // skips the tests with the package's name instead of failing in the middle of one.
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return QStringLiteral("no Xvfb (Debian package xvfb)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return QStringLiteral("no xdotool (Debian package xdotool)");
        // The server picks a free display and tells it on standard output.
        // What it says of keymaps and fonts would fill a pipe nobody reads.
        server_.setStandardErrorFile(QProcess::nullDevice());
        // The display number is written to descriptor 1, standard output, which is read below.
        // Letting the server choose avoids clashes with a display already in use on the machine.
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        // The number may come in pieces, so it is complete only with its line break: stopping at
        // the first digit of "12" would lead to another display. The wait gives up after 20 s
        // without output or when the server ends.
        while (!number.contains('\n') && server_.waitForReadyRead(20000))
            number += server_.readAllStandardOutput();
        if (!number.contains('\n'))
            return QStringLiteral("Xvfb did not start");
        // With "99" and a line break read, the name becomes ":99", the form DISPLAY takes.
        name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return QString();
    }

    void stop()
    {
        // Makes it harmless to call this twice, or after a start() that found no server to run.
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            // The server gets 5 s to end by itself before it is killed; the last wait keeps the
            // QProcess from being destroyed while it still runs.
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished();
            }
        }
    }

    // This display, no platform forced.
    QProcessEnvironment environment() const
    {
        // Starts from the test's own environment and changes what decides where a window appears.
        // With a forced platform or a Wayland display left in, a Qt program could open its window
        // somewhere xdotool can't reach.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DISPLAY"), name_);
        // A UTF-8 locale whatever the caller's is, so that the Cyrillic names and texts in the
        // arguments are read as they were written.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return environment;
    }

    Finished run(const QString &program, const QStringList &arguments, int timeoutMs = 30000) const
    {
        QProcess process;
        // Has to come before start(): a process takes its environment when it is started.
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        return finish(process, timeoutMs);
    }

    Finished xdotool(const QStringList &arguments) const
    {
        return run(QStringLiteral("xdotool"), arguments, 20000);
    }

    // What a window manager sends when its frame's close button is clicked.
    bool closeThroughFrame(quint32 window) const
    {
        // xcb_connect() never returns null; a failure shows in xcb_connection_has_error(). A
        // failed connection must be released with xcb_disconnect() too, hence the call before
        // returning false.
        xcb_connection_t *connection = xcb_connect(name_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        // Asks the server for the number of a named atom, creating it if needed, since the 0 says
        // not only if it exists. The reply is allocated by xcb and must be freed; no reply gives
        // XCB_ATOM_NONE, and free() accepts the null pointer.
        const auto atom = [&](const char *name) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return value;
        };
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        // The data is read as 32-bit values, which is how data32 is filled in below.
        message.format = 32;
        message.window = window;
        // The close request of the X conventions: the type is WM_PROTOCOLS, the first value names
        // the protocol WM_DELETE_WINDOW and the second is the time. The program may react as it
        // likes, so this is a request and not the window's destruction.
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the X server delivers the event to the client that created the
        // window, which is the item's host.
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        // xcb keeps requests in a buffer, so without the flush the connection could be closed
        // before the message was sent.
        xcb_flush(connection);
        xcb_disconnect(connection);
        // True means that the message was sent. Whether the window closed is seen later, from the
        // recording's end and its "close" step.
        return true;
    }

private:
    // Has to keep running as long as a test uses the display. name_ is set once the server has
    // told its number.
    QProcess server_;
    QString name_;
};

// The test file as written, read by a TOML parser: the module, the inputs
// and the one case's steps and expectations.
struct RecordedFile {
    QString module;
    QString text;
    // The same value readRecordedFile() falls back on, so 0 also stands for a key that was not
    // written.
    int seconds = 0;
    int lessonSeconds = -1; // -1: not written
    QStringList steps;
    QStringList expectations;
};

// On failure returns no value and puts the reason in *error, both for text that is not TOML and
// for a file without exactly one case. Missing keys are no failure: they give the defaults, and
// the comparisons in the test catch them.
std::optional<RecordedFile> readRecordedFile(const QString &path, QString *error)
{
    try {
        // toml++ reports a bad or unreadable file by throwing parse_error, caught below.
        // encodeName() turns the path into the bytes the file system uses.
        const toml::table file = toml::parse_file(QFile::encodeName(path).toStdString());
        RecordedFile read;
        read.module = QString::fromStdString(file["module"].value_or(std::string()));
        // Indexing a missing [inputs] table gives an empty view rather than an error, so the
        // second index and value_or() still work and yield the default.
        read.text = QString::fromStdString(file["inputs"]["text"].value_or(std::string()));
        read.seconds = file["inputs"]["seconds"].value_or(0);
        // The default of -1 keeps "not written" apart from a written 0, which means no lesson
        // limit and is what the test expects.
        read.lessonSeconds = file["inputs"]["lesson-seconds"].value_or(-1);
        const toml::array *cases = file["case"].as_array();
        // as_array() gives null when there is no case at all, so that is checked before the size.
        // After this the first element is sure to exist.
        if (!cases || cases->size() != 1) {
            *error = QStringLiteral("not one [[case]]");
            return std::nullopt;
        }
        // A key that is missing or no array gives an empty list. An item that is not a string
        // becomes an empty one instead of being dropped, so the comparison with the expected list
        // still fails.
        const auto strings = [](const toml::node_view<const toml::node> &node) {
            QStringList list;
            if (const toml::array *array = node.as_array())
                for (const toml::node &item : *array)
                    list << QString::fromStdString(item.value_or(std::string()));
            return list;
        };
        // The array hands out plain nodes; the view around it allows indexing by key without first
        // casting to a table. The strings are copied out, so the result does not depend on the
        // parsed file, which is gone after the return.
        const toml::node_view<const toml::node> first = toml::node_view<const toml::node>(cases->get(0));
        read.steps = strings(first["steps"]);
        read.expectations = strings(first["expect"]);
        return read;
    } catch (const toml::parse_error &parseError) {
        *error = QString::fromUtf8(parseError.what());
        return std::nullopt;
    }
}

} // namespace

class TestRecordQuiz : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A missing plugin is a failure, since the build should have made it. A missing X server
        // or xdotool, below, merely skips the tests, as that is up to the machine.
        QVERIFY2(QFileInfo(quiz()).isFile(), qPrintable(quiz()));
        const QString why = display_.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanupTestCase() { display_.stop(); }

    void recordAndReplay_data()
    {
        // An action is split at its prefix by recordAndReplay(); anything without one of the three
        // prefixes is taken as "frame".
        QTest::addColumn<QStringList>("actions"); // click:NAME, type:TEXT, key:KEY, frame
        // Compared in full and in order. There can be fewer steps than actions: in the first row
        // "click:Ответ" and "type:Caspian" together become one type step, so four actions give
        // three steps.
        QTest::addColumn<QStringList>("steps");
        // The file may hold more expectations than these. All that it holds are used in the
        // replay, so the others are checked there.
        QTest::addColumn<QStringList>("expectations"); // among those written

        // Typed in Latin letters: xdotool types a letter its keymap lacks by
        // remapping a spare key for it, which a loaded machine reads back wrong.
        QTest::newRow("option, typed answer, button")
            << QStringList{"click:Волга", "click:Ответ", "type:Caspian", "click:Готово"}
            << QStringList{"click \"Волга\"", "type \"Caspian\" into \"Ответ\"", "click \"Готово\""}
            << QStringList{"PrepareAndShowModal = 1", "GetMyResult = 1", "GetMyEntAnswer = \"Caspian\"",
                           "GetMyReturnIntValue1 = 2"};
        // Enter in the field takes the default button: the key is the step.
        QTest::newRow("typed answer and Enter")
            << QStringList{"click:Ответ", "type:Black Sea", "key:Return"}
            << QStringList{"type \"Black Sea\" into \"Ответ\"", "press Enter"}
            << QStringList{"PrepareAndShowModal = 1", "GetMyResult = 0", "GetMyEntAnswer = \"Black Sea\""};
        // Closing through the frame gives PrepareAndShowModal = 2, while the rows that end with
        // the button or Enter give 1. The chosen option is still returned: 1 for Дунай here, 2 for
        // Волга in the first row.
        QTest::newRow("closed through the frame")
            << QStringList{"click:Дунай", "frame"} << QStringList{"click \"Дунай\"", "close"}
            << QStringList{"PrepareAndShowModal = 2", "GetMyResult = 0", "GetMyReturnIntValue1 = 1"};
    }

    // Finds out where the controls are, starts the recording, waits for its window, plays the
    // actions on it, checks the file written and replays that file. The record process must be
    // running until the last action, which closes the window and so ends it.
    void recordAndReplay()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expectations);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("items.toml"));

        // Where the controls are on this display, as the window lays them out.
        QStringList names;
        // Places are needed for the clicks alone. They are collected in the order of the actions,
        // and the loop that plays them relies on it.
        for (const QString &action : actions)
            if (action.startsWith(QLatin1String("click:")))
                names << action.mid(6);
        // A helper program run on the same display, so that fonts and layout are those the
        // recorded window will have. It prints one line per name asked for, with the x and y of
        // the point to click.
        const Finished placed = display_.run(QStringLiteral(CONTROL_PLACES_PATH), QStringList{quiz()} + names);
        QVERIFY2(placed.exitCode == 0, qPrintable(QStringLiteral("exit %1: %2").arg(placed.exitCode).arg(placed.err)));
        const QStringList places = placed.out.split(u'\n', Qt::SkipEmptyParts);
        // The lines are matched to the clicks by position alone, so a line too few or too many
        // would send later clicks to the wrong control.
        QCOMPARE(places.size(), names.size());

        QProcess record;
        record.setProcessEnvironment(display_.environment());
        record.start(QStringLiteral(ITEMBENCH_PATH),
                     {QStringLiteral("record"), quiz(), QStringLiteral("--text"), kQuestion, QStringLiteral("--seconds"),
                      QStringLiteral("30"), QStringLiteral("--lesson-seconds"), QStringLiteral("0"),
                      QStringLiteral("--output"), file});
        // The process id used below is there only once the process has started.
        QVERIFY2(record.waitForStarted(), qPrintable(record.errorString()));
        // The item host's window, found by the host's process id: the record's child.
        QString window;
        // Up to 100 tries with 200 ms between them, so at least 20 s for a slow machine. It ends
        // early when record itself has ended, as no window will come then.
        for (int tries = 0; tries < 100 && window.isEmpty() && record.state() == QProcess::Running; ++tries) {
            QTest::qWait(200);
            // Linux lists here the children of the process's main thread. Both %1 are replaced by
            // the one arg(), giving for example /proc/41/task/41/children.
            QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(record.processId()));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            // The ids are separated by spaces and the first is taken. Before the host has been
            // started the list is empty, and value(0) then gives an empty string instead of
            // failing.
            const QString host = QString::fromLatin1(children.readAll()).split(u' ', Qt::SkipEmptyParts).value(0);
            if (host.isEmpty())
                continue;
            // Windows not yet shown are left out, so a result means that there is something to
            // click on. The exit code is not looked at: finding nothing leaves the output empty
            // and the loop goes on.
            const Finished found = display_.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), host});
            window = found.out.split(u'\n', Qt::SkipEmptyParts).value(0);
        }
        // finish() waits 5 s, ends the process if it still runs, and returns what it wrote to
        // standard error, which is the best hint at why there was no window.
        if (window.isEmpty())
            QFAIL(qPrintable(QStringLiteral("no item window: ") + finish(record, 5000).err));
        // A person takes the window in before acting on it.
        QTest::qWait(500);
        // Counts clicks and not actions: in the first row "click:Готово" is the fourth action but
        // uses the third place.
        int clicked = 0;
        for (const QString &action : actions) {
            QStringList arguments;
            if (action.startsWith(QLatin1String("click:"))) {
                const QStringList at = places.at(clicked++).split(u' ');
                // The coordinates are relative to the item's window, so its position on the screen
                // does not matter. The click that follows goes to wherever the pointer is, so a
                // failed move has to stop the test here.
                const Finished moved = display_.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                                         at.at(0), at.at(1)});
                QVERIFY2(moved.exitCode == 0, qPrintable(moved.err));
                arguments = {QStringLiteral("click"), QStringLiteral("1")};
            } else if (action.startsWith(QLatin1String("type:"))) {
                // 30 ms between the keys, so that the field gets them one by one as from a person
                // typing.
                arguments = {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), action.mid(5)};
            } else if (action.startsWith(QLatin1String("key:"))) {
                arguments = {QStringLiteral("key"), action.mid(4)};
            } else {
                // xdotool prints window ids as decimal numbers, which toUInt() reads. This action
                // sends its message over a connection of its own, so the xdotool call below is
                // skipped.
                QVERIFY(display_.closeThroughFrame(window.toUInt()));
                continue;
            }
            const Finished done = display_.xdotool(arguments);
            QVERIFY2(done.exitCode == 0, qPrintable(arguments.join(u'|') + u' ' + done.err));
            // A person's pace: each event is taken before the next comes.
            QTest::qWait(300);
        }
        // The last action closed the window, so record should end by itself. If it did not,
        // finish() kills it and the exit code of -1 fails the next check.
        const Finished recorded = finish(record, 30000);
        QVERIFY2(recorded.exitCode == 0, qPrintable(recorded.err));
        // The text is cut before any plural ending, so that it fits "1 step" as well as "3 steps".
        QVERIFY2(recorded.err.contains(QStringLiteral("%1 step").arg(steps.size())), qPrintable(recorded.err));

        QString error;
        const std::optional<RecordedFile> read = readRecordedFile(file, &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->steps, steps);
        for (const QString &expectation : expectations)
            QVERIFY2(read->expectations.contains(expectation), qPrintable(read->expectations.join(u'\n')));
        QCOMPARE(read->text, kQuestion);
        QCOMPARE(read->seconds, 30);
        QCOMPARE(read->lessonSeconds, 0);
        // A relative module path is resolved against the folder of the written file; an absolute
        // one is left as it is. The result is also the module the replay loads.
        const QString module = QDir(dir.path()).absoluteFilePath(read->module);
        // Compared after links and ".." are resolved, since the same plugin can be written in
        // several ways. A path that leads nowhere gives an empty string and so can't match.
        QCOMPARE(QFileInfo(module).canonicalFilePath(), QFileInfo(quiz()).canonicalFilePath());

        // The file replayed, without a display, as a test runs it.
        // The quiz keeps its limits: the lesson's (6 s by design) would end a
        // recording or replay that a loaded machine slows down, so the
        // recording had none, and says so in its file.
        QStringList replay{QStringLiteral("run"), module, QStringLiteral("--text"), read->text,
                           QStringLiteral("--seconds"), QString::number(read->seconds),
                           QStringLiteral("--lesson-seconds"), QString::number(read->lessonSeconds)};
        // Each step gets its own --step, in the order recorded; a changed order would act on the
        // window differently.
        for (const QString &step : read->steps)
            replay << QStringLiteral("--step") << step;
        // Takes all the expectations in the file and not just those of the data row, so whatever
        // record wrote must hold in a run without a person.
        for (const QString &expectation : read->expectations)
            replay << QStringLiteral("--expect") << expectation;
        QProcess run;
        // The offscreen platform opens no window on any display, so the replay does not depend on
        // the test's X server.
        QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(offscreen);
        run.start(QStringLiteral(ITEMBENCH_PATH), replay);
        const Finished replayed = finish(run, 60000);
        QVERIFY2(replayed.exitCode == 0, qPrintable(replayed.out + replayed.err));
    }

    // Steps shown on the display, slowed, pass as they do unseen.
    void stepsShownOnTheDisplay()
    {
        // The same choice and result as the right answer has unseen. DISPLAY comes from the test's
        // server, as --show refuses to run without a display.
        const Finished run = display_.run(QStringLiteral(ITEMBENCH_PATH),
                                          {QStringLiteral("run"), quiz(), QStringLiteral("--show"), QStringLiteral("--step"),
                                           QStringLiteral("choose \"Волга\""), QStringLiteral("--step"),
                                           QStringLiteral("click \"Готово\""), QStringLiteral("--expect"),
                                           QStringLiteral("GetMyResult = 1")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }

    // test --show: a case's steps on the display, slowed as run --show
    // slows them; a case without steps runs as it would unseen.
    void testCasesShownOnTheDisplay()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("shown.toml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The plugin's absolute path is put in for %1, so the test file can lie in a folder
        // without a copy of the quiz.
        file.write(QStringLiteral("module = \"%1\"\n"
                                  "[[case]]\nname = \"shown\"\nsteps = ['choose \"Волга\"', 'click \"Готово\"']\n"
                                  "expect = ['GetMyResult = 1']\n"
                                  "[[case]]\nname = \"no steps\"\nexpect = ['PrepareAndShowModal = 1']\n")
                       .arg(quiz())
                       .toUtf8());
        // Writes out what QFile still holds in its buffer; itembench, started next, would
        // otherwise find an empty or cut file.
        file.close();
        // Started without waiting, because the window has to be looked for while the steps run.
        // --verbose makes itembench print the SHOW_STEPS line that is counted at the end.
        QProcess process;
        process.setProcessEnvironment(display_.environment());
        process.start(QStringLiteral(ITEMBENCH_PATH),
                      {QStringLiteral("test"), file.fileName(), QStringLiteral("--show"), QStringLiteral("--verbose")});
        // The case's window is on this display while its steps wait.
        QTRY_VERIFY_WITH_TIMEOUT(display_
                                         .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), QStringLiteral("^Вопрос$")})
                                         .exitCode
                                     == 0,
                                 30000);
        // Nothing was read from the process while the window was looked for, so the output
        // collected here is complete from its start, as the count below needs.
        const Finished run = finish(process, 60000);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("shown: passed\n")) && run.out.contains(QStringLiteral("no steps: passed\n")),
                 qPrintable(run.out));
        // Slowed in the host for the case with steps only.
        QCOMPARE(run.err.count(QStringLiteral("SHOW_STEPS pause-ms=800")), 1);
    }

    void windowlessModuleHasNothingToRecord()
    {
        // Run on the test's display, so that the refusal comes from the missing window and not
        // from a missing display.
        const Finished record = display_.run(QStringLiteral(ITEMBENCH_PATH),
                                             {QStringLiteral("record"), QString::fromLocal8Bit(qgetenv("EXAMPLE_WINDOWLESS_PLUGIN"))});
        QCOMPARE(record.exitCode, 2);
        QVERIFY2(record.err.contains(QStringLiteral("showed no item window: no window to record")), qPrintable(record.err));
        // Nothing was recorded, so no half-made test file may appear on standard output.
        QVERIFY(record.out.isEmpty());
    }

    void usageErrors_data()
    {
        // The rows run without a display, so where another message is expected, that mistake has
        // to be noticed before the display is looked for.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("record") << QStringList{QStringLiteral("record"), quiz()}
                                << QStringLiteral("itembench record: the item window is shown for a person to answer, "
                                                  "and there is no display");
        // A step is given, since --show without one is a mistake of its own, tried in the last
        // row.
        QTest::newRow("run --show") << QStringList{QStringLiteral("run"), quiz(), QStringLiteral("--show"),
                                                   QStringLiteral("--step"), QStringLiteral("press Enter")}
                                    << QStringLiteral("itembench run: --show shows the steps for a person to watch, "
                                                      "and there is no display");
        QTest::newRow("run's other options") << QStringList{QStringLiteral("record"), quiz(), QStringLiteral("--step"),
                                                            QStringLiteral("press Enter")}
                                             << QStringLiteral("itembench record: --step is not an option of record, "
                                                               "which takes run's input options");
        QTest::newRow("test --show") << QStringList{QStringLiteral("test"), QStringLiteral(EXAMPLE_QUIZ_TESTS),
                                                    QStringLiteral("--show")}
                                     << QStringLiteral("itembench test: --show shows the cases' steps for a person to "
                                                       "watch, and there is no display");
        // Two things are wrong here, the number of jobs and the missing display, and the message
        // has to be about the jobs.
        QTest::newRow("test --show --jobs 2")
            << QStringList{QStringLiteral("test"), QStringLiteral(EXAMPLE_QUIZ_TESTS), QStringLiteral("--show"),
                           QStringLiteral("--jobs"), QStringLiteral("2")}
            << QStringLiteral("itembench test: --show runs one case at a time for a person to follow: leave out --jobs "
                              "or give --jobs 1");
        QTest::newRow("--show without steps") << QStringList{QStringLiteral("run"), quiz(), QStringLiteral("--show")}
                                              << QStringLiteral("itembench run: --show shows the steps as they are "
                                                                "taken: give --step");
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables go, as either of them would lead a program to a display of the person
        // running the tests.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ITEMBENCH_PATH), arguments);
        const Finished refused = finish(process, 30000);
        QCOMPARE(refused.exitCode, 2);
        // The message must be the first thing on standard error, with nothing printed before it.
        QVERIFY2(refused.err.startsWith(error), qPrintable(refused.err));
    }

private:
    // One server for all the tests, started in initTestCase() and stopped in cleanupTestCase().
    // They run one after another, so each finds the display free as long as the one before it left
    // no process behind.
    XServer display_;
};

QTEST_MAIN(TestRecordQuiz)
#include "tst_recordquiz.moc"
