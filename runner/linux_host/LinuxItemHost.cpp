#include "LinuxItemHost.h"

#include "CrashCapture.h"
#include "ElfExports.h"
#include "FormFromDLL.h"
#include "HostCommandLine.h"
#include "HostProtocol.h"
#include "ItemLibrary.h"
#include "ItemWindowRecorder.h"
#include "ReturnedText.h"
#include "PlatformWarningFilter.h"
#include "ScriptedAnswer.h"
#include "SystemMessages.h"
#include "TestRecords.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QImage>
#include <QSocketNotifier>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// The protocol's own ends of the pipes, moved away from the standard
// descriptors before anything of a module runs.
struct ProtocolPipes {
    int in = -1;
    int out = -1;
};

// Keeps the pipes from the module: what it writes to standard output goes
// to standard error, and it reads an empty standard input.
bool takeProtocolPipes(ProtocolPipes &pipes)
{
    pipes.in = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    pipes.out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (pipes.in < 0 || pipes.out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return false;
    const int empty = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (empty < 0 || dup2(empty, STDIN_FILENO) < 0)
        return false;
    close(empty);
    return true;
}

std::optional<int> heartbeatOption(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], kHeartbeatOption) != 0)
            continue;
        char *end = nullptr;
        const long value = std::strtol(argv[i + 1], &end, 10);
        if (*end != '\0' || value <= 0 || value > 60000)
            return std::nullopt;
        return int(value);
    }
    return std::nullopt;
}

bool hasOption(int argc, char **argv, const char *option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

// A host started ahead of a run shows a first window faster once the
// toolkit has made one: fonts found and loaded, the style polished, a
// platform window made and painted. A dialog of the usual controls in the
// fonts item windows use, made, painted off screen and thrown away.
void prepareFirstWindow()
{
    QDialog dialog;
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    dialog.setFont(font);
    auto *layout = new QVBoxLayout(&dialog);
    auto *title = new QLabel(QStringLiteral("Вопрос 0123456789"), &dialog);
    QFont bold = font;
    bold.setPixelSize(16);
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Ответ: abc АБВ"), &dialog));
    layout->addWidget(new QLineEdit(&dialog));
    layout->addWidget(new QPushButton(QStringLiteral("Готово"), &dialog));
    dialog.winId();
    dialog.show();
    dialog.grab();
    dialog.hide();
    // The in-built module's item window: the standard icons of its
    // buttons, its gauge and its fonts, which modules built from the SDK's
    // examples share.
    TFormFromDLL item;
    item.setAttribute(Qt::WA_DontShowOnScreen);
    item.winId();
    item.show();
    item.grab();
    item.hide();
}

// How long the threads a library left are waited for after its release:
// long enough for one that ends on its own a moment after the window
// closed, short enough to add little to a check of many loads.
constexpr qint64 kLibraryThreadsWaitMs = 500;
constexpr unsigned long kLibraryThreadsPollMs = 10;

// The ids of this process's threads.
QSet<pid_t> threadIds()
{
    QSet<pid_t> ids;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return ids;
    while (const dirent *entry = ::readdir(tasks)) {
        char *end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id > 0)
            ids.insert(pid_t(id));
    }
    ::closedir(tasks);
    return ids;
}

std::uint64_t residentBytes()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? std::uint64_t(resident) * std::uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

class LinuxItemHost {
public:
    LinuxItemHost(const ProtocolPipes &pipes, int heartbeatMs)
        : pipes_(pipes)
        , input_(pipes.in, QSocketNotifier::Read)
    {
        QObject::connect(&input_, &QSocketNotifier::activated, [this] { readInput(); });
        QObject::connect(&heartbeat_, &QTimer::timeout, [this] { send(IHP_MSG_HEARTBEAT); });
        heartbeat_.start(heartbeatMs);

        ihp::HostMessage hello;
        hello.type = IHP_MSG_HELLO;
        hello.version = IHP_VERSION;
        hello.pointerBits = sizeof(void *) * 8;
        hello.text = QStringLiteral("linux");
        send(hello);
    }

private:
    void send(std::uint16_t type)
    {
        ihp::HostMessage message;
        message.type = type;
        send(message);
    }

    void send(const ihp::HostMessage &message)
    {
        const QByteArray frame = ihp::encode(message);
        // A reply that does not fit a frame is refused out loud: the parent
        // would wait for it, or take its length for garbage.
        if (frame.size() > qsizetype(IHP_MAX_FRAME_BYTES) + 4 && message.type != IHP_MSG_ERROR)
            refuse(QStringLiteral("reply %1 does not fit in a frame (%2 bytes)").arg(message.type).arg(frame.size()));
        const char *at = frame.constData();
        qsizetype left = frame.size();
        beginProtocolWrite();
        while (left > 0) {
            const ssize_t written = ::write(pipes_.out, at, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                _exit(IHP_EXIT_PROTOCOL_ERROR); // the parent is gone
            at += written;
            left -= written;
        }
        endProtocolWrite();
        // A write to a pipe wakes its reader on the writer's processor, as
        // if the writer were about to wait. After these two the host goes
        // on making and answering the window, which kept the parent from
        // reading them (and timing the window) for up to a few ms.
        if (message.type == IHP_MSG_WINDOW_SHOWN
            || (message.type == IHP_MSG_ENTERING && message.call == IHP_CALL_PrepareAndShowModal))
            sched_yield();
    }

    [[noreturn]] void refuse(const QString &what)
    {
        ihp::HostMessage error;
        error.type = IHP_MSG_ERROR;
        error.text = what;
        send(error);
        _exit(IHP_EXIT_PROTOCOL_ERROR);
    }

    void readInput()
    {
        char buffer[65536];
        const ssize_t got = ::read(pipes_.in, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (got <= 0) {
            // The parent closed the pipe: mid-frame or not, the talk is over.
            _exit(IHP_EXIT_PROTOCOL_ERROR);
        }
        splitter_.append(QByteArrayView(buffer, got));
        handleFrames();
    }

    void handleFrames()
    {
        while (!busy_) {
            QByteArray body;
            QString error;
            const ihp::FrameSplitter::Result result = splitter_.next(body, &error);
            if (result == ihp::FrameSplitter::Result::NeedMore)
                return;
            if (result == ihp::FrameSplitter::Result::Malformed)
                refuse(error);
            const std::optional<ihp::ParentMessage> message = ihp::readParentMessage(body, &error);
            if (!message)
                refuse(error);
            handle(*message);
        }
    }

    void handle(const ihp::ParentMessage &message)
    {
        switch (message.type) {
        case IHP_MSG_LOAD:
            if (library_.isLoaded())
                refuse(QStringLiteral("LOAD while a library is loaded"));
            load(message.libraryPath);
            // A crash from now until the next call is in no call.
            setCrashCaptureCall(IHP_CALL_NONE);
            break;
        case IHP_MSG_CALL:
            if (!library_.isLoaded())
                refuse(QStringLiteral("CALL without a loaded library"));
            runCall(message);
            break;
        case IHP_MSG_TAKE_PICTURE:
            if (message.pictureAfterMs == IHP_PICTURE_AT_END)
                endPicture_ = true;
            else
                pictureAfterMs_ = message.pictureAfterMs;
            break;
        case IHP_MSG_STEPS:
            steps_ = message.steps;
            break;
        case IHP_MSG_SHOW_STEPS:
            stepPauseMs_ = message.stepPauseMs;
            break;
        case IHP_MSG_QUERY:
            query();
            break;
        case IHP_MSG_UNLOAD: {
            if (!library_.isLoaded())
                refuse(QStringLiteral("UNLOAD without a loaded library"));
            entering(IHP_CALL_UNLOAD);
            library_.release();
            if (const std::uint32_t left = awaitLibraryThreads()) {
                ihp::HostMessage threads;
                threads.type = IHP_MSG_THREADS_LEFT;
                threads.threadsLeft = left;
                send(threads);
            }
            send(IHP_MSG_UNLOADED);
            setCrashCaptureCall(IHP_CALL_NONE);
            break;
        }
        case IHP_MSG_QUIT:
            // Nothing of the host needs tearing down, and a module may have
            // left objects whose code is gone: leave at once.
            std::fflush(nullptr);
            _exit(IHP_EXIT_OK);
        }
    }

    void entering(std::uint16_t call)
    {
        entered_ = call;
        setCrashCaptureCall(call);
        ihp::HostMessage message;
        message.type = IHP_MSG_ENTERING;
        message.call = call;
        send(message);
    }

    void load(const QString &path)
    {
        entering(IHP_CALL_LOAD);
        ihp::HostMessage reply;
        reply.type = IHP_MSG_LOADED;
        const QString absolutePath = QFileInfo(path).absoluteFilePath();
        // Threads born from here on are the library's: what the host and
        // its toolkit run was started before.
        threadsBeforeLoad_ = threadIds();
        if (!isLibraryFile(absolutePath)) {
            reply.load.status = IHP_LOAD_NO_FILE;
            reply.load.reason = absolutePath; // the status says what is wrong with it
            send(reply);
            return;
        }
        if (!library_.load(absolutePath)) {
            reply.load.status = IHP_LOAD_FAILED;
            reply.load.reason = library_.errorString();
            send(reply);
            return;
        }
        reply.load.missingEntryPoints = library_.resolve(entryPoints_);
        QStringList otherExports;
        for (const QString &name : elfExportedNames(absolutePath)) {
            if (std::none_of(kItemEntryPointNames.begin(), kItemEntryPointNames.end(),
                             [&](const char *entry) { return name == QLatin1String(entry); }))
                otherExports << name;
        }
        reply.load.otherExports = ihp::cappedExportNames(otherExports);
        if (!reply.load.missingEntryPoints.isEmpty()) {
            reply.load.status = IHP_LOAD_MISSING_ENTRY;
            entering(IHP_CALL_UNLOAD);
            library_.release();
        } else {
            reply.load.status = IHP_LOAD_OK;
        }
        send(reply);
    }

    // Threads the library started and left running after its release would
    // run code that is gone, or crash whoever goes on after it (the bench
    // window does). They are given a short while to end; a crash meanwhile
    // is the module's, in no call of its own (RELEASED). How many still
    // ran after the wait.
    std::uint32_t awaitLibraryThreads()
    {
        const auto left = [this] {
            std::uint32_t count = 0;
            for (pid_t id : threadIds())
                count += !threadsBeforeLoad_.contains(id);
            return count;
        };
        if (left() == 0)
            return 0;
        entering(IHP_CALL_RELEASED);
        // The toolkit's own pool keeps idle threads for a while (a picture
        // may have been scaled in it): they are no module's.
        QThreadPool::globalInstance()->waitForDone(int(kLibraryThreadsWaitMs));
        QElapsedTimer clock;
        clock.start();
        while (left() > 0 && clock.elapsed() < kLibraryThreadsWaitMs)
            QThread::msleep(kLibraryThreadsPollMs);
        return left();
    }

    void runCall(const ihp::ParentMessage &message)
    {
        // Frames that come meanwhile wait until the call has returned.
        busy_ = true;
        input_.setEnabled(false);
        entering(message.call);
        ihp::HostMessage reply;
        reply.type = IHP_MSG_RETURNED;
        reply.call = message.call;
        try {
            call(message, reply);
        } catch (const std::exception &error) {
            // Each interface words it: only the what() travels. The call is
            // the one entered last: a getter called between two readings.
            fault(entered_, QString::fromUtf8(error.what()));
        } catch (...) {
            fault(entered_, QString());
        }
        send(reply);
        setCrashCaptureCall(IHP_CALL_NONE);
        busy_ = false;
        input_.setEnabled(true);
        QTimer::singleShot(0, [this] { handleFrames(); });
    }

    [[noreturn]] void fault(std::uint16_t call, const QString &description)
    {
        ihp::HostMessage message;
        message.type = IHP_MSG_FAULT;
        message.call = call;
        message.text = description;
        send(message);
        // What was thrown may belong to the module: nothing more runs.
        std::fflush(nullptr);
        _exit(IHP_EXIT_FAULT);
    }

    void call(const ihp::ParentMessage &message, ihp::HostMessage &reply)
    {
        const ItemEntryPoints &ep = entryPoints_;
        switch (message.call) {
        case IHP_CALL_PrepareStartT:
            reply.value = ep.dllPrepareStartT(message.start);
            break;
        case IHP_CALL_PrepareAndShowModal:
            reply.value = showModal(message.show);
            break;
        case IHP_CALL_DestroyMyDLGForm:
            reply.value = ep.dllDestroyMyDLGForm();
            break;
        case IHP_CALL_GetMyQuestion:
        case IHP_CALL_GetMyScriptForReturn:
        case IHP_CALL_GetMyEntAnswer:
        case IHP_CALL_GetMyCorrectAnswer:
            reply.valueText = readReturnedText(textGetter(message.call)(),
                                               [this, &message] { callOtherGetters(message.call); });
            break;
        case IHP_CALL_GetMyReturnIntValue1:
            reply.value = ep.dllGetMyReturnIntValue1();
            break;
        case IHP_CALL_GetMyReturnIntValue2:
            reply.value = ep.dllGetMyReturnIntValue2();
            break;
        case IHP_CALL_GetMyResult:
            reply.value = ep.dllGetMyResult();
            break;
        }
    }

    ItemTextFn textGetter(std::uint16_t call) const
    {
        switch (call) {
        case IHP_CALL_GetMyQuestion:
            return entryPoints_.dllGetMyQuestion;
        case IHP_CALL_GetMyScriptForReturn:
            return entryPoints_.dllGetMyScriptForReturn;
        case IHP_CALL_GetMyEntAnswer:
            return entryPoints_.dllGetMyEntAnswer;
        default:
            return entryPoints_.dllGetMyCorrectAnswer;
        }
    }

    // Between two readings of call's text: the other getters, which a host
    // may call at any time, so that a heap of the module's own hands out a
    // block it freed. Each is announced, so that a crash or a hang in one
    // is told as its own; then call again, whose text is read once more.
    void callOtherGetters(std::uint16_t call)
    {
        const ItemEntryPoints &ep = entryPoints_;
        for (const std::uint16_t getter : {IHP_CALL_GetMyQuestion, IHP_CALL_GetMyScriptForReturn,
                                           IHP_CALL_GetMyReturnIntValue1, IHP_CALL_GetMyReturnIntValue2,
                                           IHP_CALL_GetMyEntAnswer, IHP_CALL_GetMyCorrectAnswer,
                                           IHP_CALL_GetMyResult}) {
            if (getter == call)
                continue;
            entering(getter);
            if (getter == IHP_CALL_GetMyReturnIntValue1)
                ep.dllGetMyReturnIntValue1();
            else if (getter == IHP_CALL_GetMyReturnIntValue2)
                ep.dllGetMyReturnIntValue2();
            else if (getter == IHP_CALL_GetMyResult)
                ep.dllGetMyResult();
            else
                textGetter(getter)();
        }
        entering(call);
    }

    std::int32_t showModal(const ShowModalArgs &args)
    {
        TRecTestPChar rpch{};
        rpch.ID = args.ID;
        rpch.MyTestType = args.MyTestType;
        rpch.Text = itemCharsOf(args.Text);
        rpch.TestImageFN = itemCharsOf(args.TestImageFN);
        rpch.TestSoundFN = itemCharsOf(args.TestSoundFN);
        rpch.TestMovieFN = itemCharsOf(args.TestMovieFN);
        rpch.AnswersType = args.AnswersType;
        rpch.WeightTest = args.WeightTest;
        rpch.SecondsTO = args.SecondsTO;
        rpch.MyScript = itemCharsOf(args.MyScript);
        rpch.iidw1 = args.iidw1;
        rpch.iidw2 = args.iidw2;

        ItemWindowWatch::Callbacks callbacks;
        callbacks.shown = [this](QWidget *window, std::uint32_t buttons) {
            ihp::HostMessage shown;
            shown.type = IHP_MSG_WINDOW_SHOWN;
            shown.buttons = buttons;
            shown.text = window->windowTitle();
            send(shown);
        };
        const QStringList steps = std::exchange(steps_, QStringList());
        const std::uint32_t answer = steps.isEmpty() ? args.answer : std::uint32_t(IHP_ANSWER_STEPS);
        callbacks.answered = [this, answer](const AnswerResult &result) { sendAnswer(answer, result); };
        callbacks.stepDone = [this](int index, const StepResult &result) {
            ihp::HostMessage message;
            message.type = IHP_MSG_STEP_RESULT;
            message.stepIndex = std::uint32_t(index);
            message.outcome = result.outcome;
            message.text = result.detail;
            message.stepPictureFollows = !result.picture.isNull();
            send(message);
            if (message.stepPictureFollows)
                sendPicture(result.picture);
        };
        callbacks.picture = [this](const QImage &picture) { sendPicture(picture); };
        callbacks.noPicture = [this](std::uint32_t why) {
            ihp::HostMessage message;
            message.type = IHP_MSG_NO_PICTURE;
            message.noPicture = why;
            send(message);
        };
        // Steps end the window themselves: no scripted answer beside them.
        ItemWindowWatch watch(steps.isEmpty() ? args.answer : std::uint32_t(IHP_ANSWER_PERSON), args.answerAfterMs,
                              args.parentWindowId, std::move(callbacks));
        if (!steps.isEmpty())
            watch.setSteps(steps, std::exchange(stepPauseMs_, 0));
        if (pictureAfterMs_)
            watch.takePicture(*std::exchange(pictureAfterMs_, std::nullopt));
        if (std::exchange(endPicture_, false))
            watch.takePicture(IHP_PICTURE_AT_END);
        const std::unique_ptr<ItemWindowRecorder> recorder =
            args.answer == IHP_ANSWER_RECORD ? recordedSteps() : nullptr;
        const std::int32_t value = entryPoints_.dllPrepareAndShowModal(rpch);
        if (recorder)
            recorder->finish();
        watch.finish();
        if (watch.answerMissed())
            sendAnswer(args.answer, AnswerResult{IHP_ANSWERED_NO_WINDOW, QString()});
        return value;
    }

    // What a person does in the window, sent as it is known.
    std::unique_ptr<ItemWindowRecorder> recordedSteps()
    {
        return std::make_unique<ItemWindowRecorder>([this](const QString &step) {
            ihp::HostMessage message;
            message.type = IHP_MSG_RECORDED_STEP;
            message.text = step;
            send(message);
        });
    }

    void sendPicture(const QImage &picture)
    {
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        QByteArray pixels(qsizetype(image.width()) * image.height() * 4, Qt::Uninitialized);
        char *at = pixels.data();
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                *at++ = char(qBlue(line[x]));
                *at++ = char(qGreen(line[x]));
                *at++ = char(qRed(line[x]));
                *at++ = char(qAlpha(line[x]));
            }
        }
        for (const ihp::PictureRows &rows :
             ihp::pictureFrames(std::uint32_t(image.width()), std::uint32_t(image.height()), pixels)) {
            ihp::HostMessage message;
            message.type = IHP_MSG_PICTURE;
            message.picture = rows;
            send(message);
        }
    }

    void sendAnswer(std::uint32_t answer, const AnswerResult &result)
    {
        ihp::HostMessage message;
        message.type = IHP_MSG_ANSWER;
        message.answer = answer;
        message.outcome = result.outcome;
        message.text = result.detail;
        send(message);
    }

    void query()
    {
        ihp::HostMessage state;
        state.type = IHP_MSG_STATE;
        state.state.residentBytes = residentBytes();
        const QWidgetList windows = QApplication::topLevelWidgets();
        state.state.topLevelWindows = std::uint32_t(windows.size());
        state.state.visibleTopLevelWindows =
            std::uint32_t(std::count_if(windows.begin(), windows.end(), [](QWidget *w) { return w->isVisible(); }));
        send(state);
    }

    ProtocolPipes pipes_;
    QSocketNotifier input_;
    QTimer heartbeat_;
    ihp::FrameSplitter splitter_;
    ItemLibrary library_;
    ItemEntryPoints entryPoints_;
    bool busy_ = false;
    std::uint16_t entered_ = IHP_CALL_NONE; // the call last announced with ENTERING
    std::optional<std::uint32_t> pictureAfterMs_; // for the next PrepareAndShowModal
    bool endPicture_ = false;                     // the same, as its window ended
    QStringList steps_;                           // the same: steps that drive it
    std::uint32_t stepPauseMs_ = 0;               // and the pause before each
    QSet<pid_t> threadsBeforeLoad_;
};

} // namespace

bool isItemHostCommandLine(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], kItemHostOption) == 0;
}

int runLinuxItemHost(int argc, char **argv)
{
    const std::optional<int> heartbeatMs = heartbeatOption(argc, argv);
    if (!heartbeatMs) {
        std::fprintf(stderr, "itembench: %s needs %s N (1..60000)\n", kItemHostOption, kHeartbeatOption);
        return IHP_EXIT_USAGE;
    }
    ProtocolPipes pipes;
    if (!takeProtocolPipes(pipes)) {
        std::fprintf(stderr, "itembench: item host: %s\n", std::strerror(errno));
        return IHP_EXIT_PROTOCOL_ERROR;
    }
    // A parent that is gone shows as a failed write, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    installCrashCapture(pipes.out);

    filterPlatformWarnings();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("itembench"));
    // What the host reports of the system (a loader's error) comes in one
    // language; the bench and the command line word around it.
    systemMessagesInEnglish();
    // The module's windows come and go; the host ends only when told.
    app.setQuitOnLastWindowClosed(false);
    LinuxItemHost host(pipes, *heartbeatMs);
    // After HELLO, while nobody waits; a request already sent waits for it.
    if (hasOption(argc, argv, kPrepareWindowOption))
        QTimer::singleShot(0, &app, [] { prepareFirstWindow(); });
    return app.exec();
}
