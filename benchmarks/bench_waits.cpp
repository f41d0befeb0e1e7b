// Where users wait, each measured side by side with what it is compared
// to, in one run of this program, and printed with its goal:
//
//   bench_waits [pairs]          (default 9; the bench start takes 15 pairs)
//
// 1. `itembench run` of a 64-bit Windows module with the Wine server up,
//    runs 1.6 s apart, against the Linux module of the same source, and
//    beside them its floor: a Wine process of the host that does nothing
//    against a bare Linux host;
// 2. the same with standard error read through a pipe, as `x=$(... 2>&1)`
//    does, against the same run writing to a file;
// 3. a caller capturing standard output and error when the Wine server was
//    not running, against the same cold run writing to a file;
// 4. the first run after the Wine server ended (the file case of 3);
// 5. click to item window with a host started ahead, against in-process;
// 6. the bench's start to its mapped window against a bare Qt window's
//    (under a display: DISPLAY, or an Xvfb of its own), and against a Qt
//    window that shows a label and an edit, so pays for its fonts too.
// Each figure is a median; the goal is printed beside it, never judged.
// Runs in a Wine prefix of its own, made first (tens of seconds).
#include "CountArgument.h"
#include "IsolatedRun.h"
#include "ItemLibrary.h"
#include "ItemRun.h"
#include "ScriptedAnswer.h"
#include "WineHost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kItembench = QStringLiteral(ITEMBENCH_PATH);
const QString kBareWindow = QStringLiteral(BARE_WINDOW_PATH);
const QString kLinuxEcho = QStringLiteral(LINUX_ECHO_PATH);
const QString kWindowsEcho = QStringLiteral(WINDOWS_FIXTURE_DIR "/item_fixture_echo_64.dll");
const QString kItemModulePlugin = QStringLiteral(ITEM_MODULE_PLUGIN_PATH);

// Of the figures measured; a failed measure (below zero) is left out.
double median(std::vector<double> values)
{
    std::erase_if(values, [](double value) { return value < 0; });
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void row(const char *measure, const QString &figures, const char *goal)
{
    std::printf("%-58s %-40s goal: %s\n", measure, qPrintable(figures), goal);
    std::fflush(stdout);
}

QString pair(double a, double b, const char *unit = "ms")
{
    return QStringLiteral("%1 vs %2 %3 (%4x)")
        .arg(a, 0, 'f', 1)
        .arg(b, 0, 'f', 1)
        .arg(QLatin1String(unit))
        .arg(a / b, 0, 'f', 2);
}

// Milliseconds of `sh -c script` from its start to its end; the shell
// waits for what it reads, so a pipe held open shows.
double shell(const QString &script)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_waits: exit status %d: %s\n", process.exitCode(), qPrintable(script));
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// Where runToFile's runs write; removed at the end.
const QString &runOutputFile()
{
    static const QString file = QDir::temp().filePath(QStringLiteral("bench_waits-%1.out").arg(getpid()));
    return file;
}

QString runToFile(const QString &module)
{
    const QString &file = runOutputFile();
    // What a failed run said is shown, not lost.
    return QStringLiteral("%1 run %2 >%3 2>&1 || { s=$?; cat %3 >&2; exit $s; }")
        .arg(quoted(kItembench), quoted(module), quoted(file));
}

QString runThroughPipe(const QString &module)
{
    return QStringLiteral("x=$(%1 run %2 2>&1) || { s=$?; printf '%s\\n' \"$x\" >&2; exit $s; }")
        .arg(quoted(kItembench), quoted(module));
}

void stopWineServer()
{
    QProcess server;
    server.setProcessEnvironment(wineEnvironment());
    server.start(findWine().server, {QStringLiteral("-k")});
    server.waitForFinished(10000);
    // -k returns before every process of the prefix is gone.
    QProcess wait;
    wait.setProcessEnvironment(wineEnvironment());
    wait.start(findWine().server, {QStringLiteral("-w")});
    wait.waitForFinished(10000);
}

void pause(int ms)
{
    QThread::msleep(ms);
}

// Milliseconds of the 64-bit Windows host started as a second keeper of
// Wine's desktop, which leaves at once: a Wine process of the host's own
// program, its libraries loaded, with no desktop, module or frame. What
// any Windows run pays on top of a Linux one.
double emptyWineProcess()
{
    QProcess process;
    process.setProcessEnvironment(wineEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(findWine().loader64,
                  {windowsHostProgram(HostKind::Windows64), QStringLiteral("--keep-warm"), QStringLiteral("1")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

// Milliseconds of a bare Linux host: started, greets, finds its input
// closed and leaves. What a Linux run pays for its host's start.
double bareLinuxHost()
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(kItembench, {QStringLiteral("--item-host"), QStringLiteral("--heartbeat-ms"), QStringLiteral("250")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

// Rows 1 to 4.
void windowsRows(int pairs)
{
    std::vector<double> linux, windows, filed, piped, empty, bareLinux;
    shell(runToFile(kWindowsEcho)); // Wine up, its services started
    for (int i = 0; i < pairs; ++i) {
        pause(1600);
        linux.push_back(shell(runToFile(kLinuxEcho)));
        pause(1600);
        windows.push_back(shell(runToFile(kWindowsEcho)));
        empty.push_back(emptyWineProcess());
        bareLinux.push_back(bareLinuxHost());
        pause(1600);
        filed.push_back(shell(runToFile(kWindowsEcho)));
        pause(1600);
        piped.push_back(shell(runThroughPipe(kWindowsEcho)));
    }
    row("itembench run, 64-bit Windows vs Linux, server up, 1.6 s apart",
        pair(median(windows), median(linux)), "<= 1.25x the Linux run");
    // Its floor: a Windows run starts a Wine process where a Linux run
    // starts a Linux host.
    row("  an empty Wine process of the host vs a bare Linux host", pair(median(empty), median(bareLinux)),
        "(no goal)");
    // Were all else as fast as on Linux, a Windows run would still start a
    // Wine process where a Linux run starts its host.
    const double floorRatio = (median(linux) - median(bareLinux) + median(empty)) / median(linux);
    row("  so the floor of the ratio above", QStringLiteral("%1x").arg(floorRatio, 0, 'f', 2), "(no goal)");
    row("the same, standard error through a pipe vs to a file", pair(median(piped), median(filed)),
        "equal to the file case");

    std::vector<double> coldFiled, coldPiped;
    const int coldPairs = std::max(1, pairs / 2);
    for (int i = 0; i < coldPairs; ++i) {
        stopWineServer();
        coldPiped.push_back(shell(runThroughPipe(kWindowsEcho)));
        stopWineServer();
        coldFiled.push_back(shell(runToFile(kWindowsEcho)));
    }
    row("caller capturing stdout and stderr, Wine server not running", pair(median(coldPiped), median(coldFiled)),
        "equal to the file case");
    row("first run after the Wine server ended", QStringLiteral("%1 ms").arg(median(coldFiled), 0, 'f', 1),
        "<= 500 ms, or a reason on paper");
}

void fillRecords(RunRecords &run)
{
    run.r.ID = 1;
    run.r.Text = QStringLiteral("Вопрос");
    run.r.MyScript = QByteArray("script.so");
    TRecTestToTRecTestPChar(run.r, run.rpch);
    run.sr = TMyStartRecord{6, 0, 2025, 10, 9, 11, 46, 42, 500};
}

// Row 5: from the start of a run to the item window shown.
void clickToWindowRow(int pairs)
{
    RunRecords run;
    fillRecords(run);
    HostOptions options;
    options.linuxHostProgram = kItembench;
    options.prepareFirstWindow = true; // as the bench's host started ahead
    std::vector<double> inProcess, warm;
    for (int i = 0; i < pairs * 2; ++i) {
        QElapsedTimer clock;
        clock.start();
        qint64 shownNs = -1;
        {
            ItemWindowWatch::Callbacks callbacks;
            callbacks.shown = [&](QWidget *, std::uint32_t) { shownNs = clock.nsecsElapsed(); };
            ItemWindowWatch watch(IHP_ANSWER_OK, 0, 0, callbacks);
            ItemLibrary library;
            ItemEntryPoints entryPoints;
            if (!library.load(kItemModulePlugin) || !library.resolve(entryPoints).isEmpty())
                return;
            runItem(entryPoints, run, [](const QString &) {});
        }
        inProcess.push_back(shownNs / 1e6);

        HostFailure failure;
        std::unique_ptr<ItemHostSession> host = ItemHostSession::start(HostKind::Linux, options, &failure);
        if (!host)
            return;
        pause(300); // as a person takes to click
        IsolatedRunRequest request;
        request.libraryPath = kItemModulePlugin;
        request.start = run.sr;
        request.item = showModalArgsOf(run.rpch.rec);
        request.item.answer = IHP_ANSWER_OK;
        request.host = options;
        const IsolatedRunOutcome outcome = runIsolated(request, std::move(host));
        if (outcome.status != IsolatedRunOutcome::Status::Completed || outcome.windowShownAtMs < 0)
            return;
        warm.push_back(double(outcome.windowShownAtMs));
    }
    const double a = median(warm), b = median(inProcess);
    row("click to item window, host started ahead vs in-process",
        QStringLiteral("%1 vs %2 ms (+%3 ms)").arg(a, 0, 'f', 1).arg(b, 0, 'f', 1).arg(a - b, 0, 'f', 1),
        "<= in-process + 2 ms");
}

// Milliseconds from starting program to the first window it maps; the
// program is killed then (nothing saved, nothing left).
double startToMappedWindow(xcb_connection_t *connection, const QString &program, const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    double mappedMs = -1;
    const int fd = xcb_get_file_descriptor(connection);
    while (mappedMs < 0 && clock.elapsed() < 30000) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mappedMs < 0)
                mappedMs = clock.nsecsElapsed() / 1e6;
            free(event);
        }
        if (mappedMs >= 0 || xcb_connection_has_error(connection))
            break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{0, 20000};
        select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
    process.kill();
    process.waitForFinished(5000);
    // Whatever the killed program left mapped goes with its connection.
    xcb_flush(connection);
    pause(100);
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
        free(event);
    return mappedMs;
}

// Row 6: the bench against a bare Qt window and one with text, in turn,
// 15 rounds.
void benchStartRow()
{
    QProcess xvfb;
    QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        xvfb.setChildProcessModifier([fds] { ::close(fds[0]); });
        xvfb.setStandardInputFile(QProcess::nullDevice());
        xvfb.setStandardErrorFile(QProcess::nullDevice());
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QString::number(fds[1]),
                                            QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
        ::close(fds[1]);
        // The number ends with a newline; a read may bring only part of it.
        // An Xvfb that says nothing within 5 s is given up.
        QByteArray number;
        if (xvfb.waitForStarted(5000)) {
            pollfd readable{fds[0], POLLIN, 0};
            char part[16];
            ssize_t got = 0;
            while (!number.contains('\n') && ::poll(&readable, 1, 5000) > 0
                   && (got = ::read(fds[0], part, sizeof part)) > 0)
                number.append(part, got);
        }
        ::close(fds[0]);
        if (!number.contains('\n')) {
            row("bench start to mapped window vs a bare Qt window", QStringLiteral("no display (Xvfb)"),
                "<= 1.10x");
            return;
        }
        display = ":" + number.trimmed();
        qputenv("DISPLAY", display);
    }
    qunsetenv("QT_QPA_PLATFORM");
    // A display just started may refuse the first connections for a moment.
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    for (int attempt = 0; xcb_connection_has_error(connection) && attempt < 20; ++attempt) {
        xcb_disconnect(connection);
        pause(100);
        connection = xcb_connect(display.constData(), nullptr);
    }
    if (xcb_connection_has_error(connection)) {
        row("bench start to mapped window vs a bare Qt window",
            QStringLiteral("cannot open the display %1").arg(QString::fromLocal8Bit(display)), "<= 1.10x");
        return;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const QString bench = kItembench;
    const QStringList withText = {QStringLiteral("--text")};
    std::vector<double> benchMs, bareMs, textMs, ratios, textRatios;
    startToMappedWindow(connection, bench, {});
    startToMappedWindow(connection, kBareWindow, {});
    startToMappedWindow(connection, kBareWindow, withText);
    for (int i = 0; i < 15; ++i) {
        const double a = startToMappedWindow(connection, bench, {});
        const double b = startToMappedWindow(connection, kBareWindow, {});
        const double c = startToMappedWindow(connection, kBareWindow, withText);
        if (a < 0 || b < 0 || c < 0)
            continue;
        benchMs.push_back(a);
        bareMs.push_back(b);
        textMs.push_back(c);
        ratios.push_back(a / b);
        textRatios.push_back(a / c);
    }
    xcb_disconnect(connection);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
    row("bench start to mapped window vs a bare Qt window",
        QStringLiteral("%1 vs %2 ms (%3x, median of pairs)")
            .arg(median(benchMs), 0, 'f', 1)
            .arg(median(bareMs), 0, 'f', 1)
            .arg(median(ratios), 0, 'f', 2),
        "<= 1.10x");
    // A window that shows text pays for the fonts; the bare one does not.
    row("the same vs a Qt window with a label and an edit",
        QStringLiteral("%1 vs %2 ms (%3x, median of pairs)")
            .arg(median(benchMs), 0, 'f', 1)
            .arg(median(textMs), 0, 'f', 1)
            .arg(median(textRatios), 0, 'f', 2),
        "(what fonts and widgets cost)");
}

} // namespace

int main(int argc, char **argv)
{
    const int pairs = countArgument(argc, argv, 1, 9);
    if (pairs < 0) {
        std::fprintf(stderr, "usage: %s [pairs]\n", argv[0]);
        return 2;
    }
    // The in-process item window and the Linux host: headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    unsetenv("ITEMBENCH_FIXTURE_CALL_LOG");
    if (qEnvironmentVariableIsEmpty("ITEMBENCH_WINDOWS_HOST_DIR"))
        qputenv("ITEMBENCH_WINDOWS_HOST_DIR", WINDOWS_HOST_DIR);

    // A prefix of its own; `itembench run` finds it through XDG_DATA_HOME.
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    setWinePrefixProgressHandler({});
    HostStartProblem problem;
    if (!ensureWinePrefix(findWine(), &problem)) {
        std::fprintf(stderr, "bench_waits: no Wine prefix (problem %d): %s %s\n", int(problem.kind),
                     qPrintable(problem.path), qPrintable(problem.output));
        return 1;
    }
    std::printf("medians; %d pairs each (bench start: 15)\n", pairs);
    windowsRows(pairs);
    clickToWindowRow(pairs);
    stopWineServer();
    QFile::remove(runOutputFile());
    benchStartRow();
    return 0;
}
