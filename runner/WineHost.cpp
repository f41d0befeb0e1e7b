#include "WineHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Without a window to show it in, a line on standard error at the start
// and one at the end: the command line's user learns why the first run
// takes some seconds.
void reportOnStandardError(const WinePrefixProgress &progress)
{
    switch (progress.stage) {
    case WinePrefixProgress::Stage::Started:
        std::fprintf(stderr, "itembench: first Windows module: preparing Wine in %s (about 15 s, longer on a busy machine)...\n",
                     qPrintable(progress.prefix));
        break;
    case WinePrefixProgress::Stage::Finished:
        std::fprintf(stderr, "itembench: Wine ready in %lld s\n",
                     static_cast<long long>(progress.elapsedMs / 1000));
        break;
    case WinePrefixProgress::Stage::Failed:
        std::fprintf(stderr, "itembench: Wine could not be prepared: %s\n", qPrintable(progress.error));
        break;
    case WinePrefixProgress::Stage::Running:
        break;
    }
}

WinePrefixProgressHandler &progressHandler()
{
    static WinePrefixProgressHandler handler = reportOnStandardError;
    return handler;
}

void report(const WinePrefixProgress &progress)
{
    if (progressHandler())
        progressHandler()(progress);
}

QString executableOnPath(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

QString firstExecutable(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

// Runs a Wine tool to its end in a local event loop, so a window keeps
// repainting; true when it exited with status 0.
bool runWineTool(const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment, const std::function<void()> &tick,
                 QString *output)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(250);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (tick)
            tick();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start(program, arguments);
    ticker.start();
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart
           && process.exitCode() == 0;
}

bool isPrefix(const QString &path)
{
    return QFileInfo::exists(path + QStringLiteral("/system.reg"))
           && QFileInfo::exists(path + QStringLiteral("/drive_c"));
}

// Drive Z: is the root in a prefix Wine made; put it back if someone
// changed it, since every path given to a host goes through it.
void keepRootDrive(const QString &prefix)
{
    const QString link = prefix + QStringLiteral("/dosdevices/z:");
    if (QFileInfo(link).symLinkTarget() == QStringLiteral("/"))
        return;
    QDir().mkpath(prefix + QStringLiteral("/dosdevices"));
    QFile::remove(link);
    QFile::link(QStringLiteral("/"), link);
}

// How long Wine stays ready after the last item host: the keeper holds the
// desktop (and so the server and its services) this long, and the server
// lingers as long again once the keeper has left.
constexpr int kKeepWarmSeconds = 30;

// Whether a keeper of this prefix runs: a process started with the keeper
// option and the prefix in its environment.
bool keeperRunning(const QString &prefix)
{
    const QByteArray wanted = "WINEPREFIX=" + QFile::encodeName(prefix);
    const QByteArray option = QByteArrayLiteral("--keep-warm");
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        QFile commandLine(proc.filePath(pid + QStringLiteral("/cmdline")));
        if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().split('\0').contains(option))
            continue;
        QFile environment(proc.filePath(pid + QStringLiteral("/environ")));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(wanted))
            return true;
    }
    return false;
}

// Wine's lasting processes never get the caller's standard input, output
// or error: they outlive the run, and a caller reading our output through
// a pipe would wait for them.
void detachStandardStreams(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

// Runs (1) the prefix's Wine server, waiting until it is up, so that no
// host starts one holding its descriptors, and (2) a keeper beside it, so
// that runs in a row find the server, the services and the desktop up.
// Nothing to do while a keeper runs.
void keepWineWarm(const WineInstallation &wine, const QString &loader, const QString &hostProgram,
                  const QProcessEnvironment &environment)
{
    if (keeperRunning(environment.value(QStringLiteral("WINEPREFIX"))))
        return;
    if (!wine.server.isEmpty()) {
        QProcess server;
        server.setProcessEnvironment(environment);
        detachStandardStreams(server);
        // Goes to the background once it listens; exits at once when a
        // server of the prefix runs already.
        server.start(wine.server, {QStringLiteral("-p%1").arg(kKeepWarmSeconds)});
        if (server.waitForStarted(5000) && !server.waitForFinished(10000))
            server.kill();
    }
    QProcess keeper;
    keeper.setProcessEnvironment(environment);
    detachStandardStreams(keeper);
    // A session of its own: the terminal's Ctrl+C meant for itembench does
    // not end it.
    const QString setsid = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    QStringList command = {loader, hostProgram, QStringLiteral("--keep-warm"), QString::number(kKeepWarmSeconds)};
    if (!setsid.isEmpty())
        command.prepend(setsid);
    keeper.setProgram(command.takeFirst());
    keeper.setArguments(command);
    keeper.startDetached();
}

} // namespace

QString WineInstallation::loaderFor(HostKind kind) const
{
    return kind == HostKind::Windows32 ? loader32 : loader64;
}

WineInstallation findWine()
{
    WineInstallation wine;
    // A Wine of the user's choice (a build of their own, another version):
    // its loader runs both sizes, its server sits beside it.
    const QString chosen = qEnvironmentVariable("ITEMBENCH_WINE");
    if (!chosen.isEmpty()) {
        wine.loader32 = wine.loader64 = firstExecutable({chosen});
        if (!wine.loader64.isEmpty())
            wine.server = firstExecutable({QFileInfo(wine.loader64).absolutePath()
                                           + QStringLiteral("/wineserver")});
        return wine;
    }
    const QString wineOnPath = executableOnPath(QStringLiteral("wine"));
    // Debian's `wine` picks its 32-bit loader whenever wine32 is installed;
    // the 64-bit loader is called by name so a 64-bit module never depends
    // on the 32-bit half.
    wine.loader64 = firstExecutable({executableOnPath(QStringLiteral("wine64")),
                                     QStringLiteral("/usr/lib/wine/wine64"),
                                     QStringLiteral("/usr/lib64/wine/wine64"), wineOnPath});
    const bool debianSplit = QFileInfo::exists(QStringLiteral("/usr/lib/wine/wine64"));
    const QString debian32 = QStringLiteral("/usr/lib/wine/wine");
    if (debianSplit) {
        wine.loader32 = QFileInfo(debian32).isExecutable() ? wineOnPath : QString();
        wine.probe32 = debian32;
    } else {
        wine.loader32 = wineOnPath;
    }
    wine.server = firstExecutable({executableOnPath(QStringLiteral("wineserver")),
                                   QStringLiteral("/usr/lib/wine/wineserver")});
    return wine;
}

QString wineNeededMessage()
{
    return QStringLiteral(
        "Для запуска модулей Windows нужен Wine. Установите его командой:\n"
        "sudo dpkg --add-architecture i386 && sudo apt-get update && "
        "sudo apt-get install wine wine32:i386 wine64");
}

QString winePrefixPath()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/itembench/wine"));
}

QProcessEnvironment wineEnvironment(const QProcessEnvironment &base)
{
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("WINEPREFIX"), winePrefixPath());
    environment.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
    if (!environment.contains(QStringLiteral("WINEDEBUG")))
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No offer to download Mono or Gecko: item modules need neither.
    if (!environment.contains(QStringLiteral("WINEDLLOVERRIDES")))
        environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    return environment;
}

QString windowsPathOf(const QString &linuxPath)
{
    QString path = QDir::cleanPath(QFileInfo(linuxPath).absoluteFilePath());
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("Z:") + path;
}

QString windowsHostProgram(HostKind kind)
{
    const QString name = kind == HostKind::Windows32 ? QStringLiteral("item-host-32.exe")
                                                     : QStringLiteral("item-host-64.exe");
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("ITEMBENCH_WINDOWS_HOST_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    const QString here = QCoreApplication::applicationDirPath();
    folders << here + QStringLiteral("/windows_host") << here + QStringLiteral("/../lib/itembench");
    const QDir lib(here + QStringLiteral("/../lib"));
    for (const QString &multiarch : lib.entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs))
        folders << lib.filePath(multiarch + QStringLiteral("/itembench"));
    for (const QString &folder : folders) {
        const QFileInfo candidate(folder + QLatin1Char('/') + name);
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return {};
}

void setWinePrefixProgressHandler(WinePrefixProgressHandler handler)
{
    progressHandler() = std::move(handler);
}

void reportWinePrefixProgress(const WinePrefixProgress &progress)
{
    report(progress);
}

bool ensureWinePrefix(const WineInstallation &wine, QString *error)
{
    const QString prefix = winePrefixPath();
    if (isPrefix(prefix)) {
        keepRootDrive(prefix);
        return true;
    }
    WinePrefixProgress progress;
    progress.prefix = prefix;
    QElapsedTimer clock;
    clock.start();
    report(progress);
    const auto tick = [&] {
        progress.stage = WinePrefixProgress::Stage::Running;
        progress.elapsedMs = clock.elapsed();
        report(progress);
    };
    const auto fail = [&](const QString &why) {
        progress.stage = WinePrefixProgress::Stage::Failed;
        progress.elapsedMs = clock.elapsed();
        progress.error = why;
        report(progress);
        if (error)
            *error = why;
        return false;
    };

    // Made beside its final place and renamed when complete, so that an
    // interrupted creation never leaves a prefix that looks ready, and two
    // benches starting at once do not build into the same folder.
    const QString parent = QFileInfo(prefix).absolutePath();
    if (!QDir().mkpath(parent))
        return fail(QStringLiteral("не удалось создать папку %1").arg(parent));
    QTemporaryDir building(parent + QStringLiteral("/wine-creating-XXXXXX"));
    if (!building.isValid())
        return fail(QStringLiteral("не удалось создать папку в %1").arg(parent));
    QProcessEnvironment environment = wineEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), building.path());
    const QString loader = wine.loader64.isEmpty() ? wine.loader32 : wine.loader64;
    // wineboot's status says little (a 32-bit half that cannot run fails
    // it while the prefix is fine): the files it leaves behind decide.
    QString output;
    runWineTool(loader, {QStringLiteral("wineboot.exe"), QStringLiteral("-i")}, environment, tick, &output);
    // Without a display Wine's own headless driver takes over, so that
    // scripted runs work on a machine without one.
    runWineTool(loader,
                {QStringLiteral("reg.exe"), QStringLiteral("add"),
                 QStringLiteral("HKCU\\Software\\Wine\\Drivers"), QStringLiteral("/v"),
                 QStringLiteral("Graphics"), QStringLiteral("/d"), QStringLiteral("x11,null"),
                 QStringLiteral("/f")},
                environment, tick, nullptr);
    // The registry reaches its files when the prefix's server ends.
    if (!wine.server.isEmpty())
        runWineTool(wine.server, {QStringLiteral("-w")}, environment, tick, nullptr);
    if (!isPrefix(building.path()))
        return fail(QStringLiteral("Wine не смог создать окружение в %1: %2")
                        .arg(prefix, output.isEmpty() ? QStringLiteral("нет подробностей") : output));
    if (!QDir().rename(building.path(), prefix) && !isPrefix(prefix))
        return fail(QStringLiteral("не удалось переименовать %1 в %2").arg(building.path(), prefix));
    keepRootDrive(prefix);
    progress.stage = WinePrefixProgress::Stage::Finished;
    progress.elapsedMs = clock.elapsed();
    report(progress);
    return true;
}

QString thirtyTwoBitUnsupportedMessage()
{
    return QStringLiteral(
        "Этот компьютер не выполняет 32-разрядные программы (его ядро или виртуальная машина "
        "не поддерживает режим IA-32), поэтому 32-разрядные модули Windows на нём запустить "
        "нельзя. 64-разрядные модули Windows работают.");
}

bool wineRunsThirtyTwoBit(const WineInstallation &wine, QString *error)
{
    // Asked once per process: the answer changes only with the machine.
    static std::optional<QString> refusal;
    if (!refusal) {
        QString output;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.setStandardInputFile(QProcess::nullDevice());
        probe.start(wine.probe32.isEmpty() ? wine.loader32 : wine.probe32, {QStringLiteral("--version")});
        const bool started = probe.waitForStarted(10000);
        const bool finished = started && probe.waitForFinished(10000);
        output = QString::fromLocal8Bit(probe.readAll()).trimmed();
        if (!started && probe.error() == QProcess::FailedToStart
            && probe.errorString().contains(QStringLiteral("format"), Qt::CaseInsensitive))
            refusal = thirtyTwoBitUnsupportedMessage();
        else if (output.contains(QStringLiteral("Exec format error")))
            refusal = thirtyTwoBitUnsupportedMessage();
        else if (!finished || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            refusal = QStringLiteral("32-разрядный Wine не запускается: %1")
                          .arg(output.isEmpty() ? probe.errorString() : output);
        else
            refusal = QString();
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(1000);
        }
    }
    if (error)
        *error = *refusal;
    return refusal->isEmpty();
}

std::optional<WineHostCommand> windowsHostCommand(HostKind kind, int heartbeatIntervalMs,
                                                  QString *error)
{
    const WineInstallation wine = findWine();
    const QString loader = wine.loaderFor(kind);
    if (loader.isEmpty()) {
        if (error)
            *error = wineNeededMessage();
        return std::nullopt;
    }
    if (kind == HostKind::Windows32 && !wineRunsThirtyTwoBit(wine, error))
        return std::nullopt;
    WineHostCommand command;
    const QString host = windowsHostProgram(kind);
    if (host.isEmpty()) {
        if (error)
            *error = QStringLiteral("не найдена программа %1 (папка windows_host рядом с itembench "
                                    "или ITEMBENCH_WINDOWS_HOST_DIR)")
                         .arg(kind == HostKind::Windows32 ? QStringLiteral("item-host-32.exe")
                                                          : QStringLiteral("item-host-64.exe"));
        return std::nullopt;
    }
    if (!ensureWinePrefix(wine, error))
        return std::nullopt;
    command.environment = wineEnvironment();
    keepWineWarm(wine, loader, host, command.environment);
    command.program = loader;
    command.arguments = {host, QStringLiteral("--heartbeat-ms"), QString::number(heartbeatIntervalMs)};
    return command;
}
