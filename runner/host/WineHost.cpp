#include "WineHost.h"

#include "Cancellation.h"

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

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

WinePrefixProgressHandler &progressHandler()
{
    static WinePrefixProgressHandler handler;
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
    // Asked to stop: the tool is not waited for.
    QObject::connect(&Cancellation::instance(), &Cancellation::requested, &loop, [&] {
        process.kill();
        loop.quit();
    });
    if (Cancellation::isRequested())
        return false;
    process.start(program, arguments);
    ticker.start();
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart
           && process.exitCode() == 0;
}

// Whether the prefix's user registry names Wine's headless driver.
bool headlessDriverKept(const QString &prefix)
{
    QFile userRegistry(prefix + QStringLiteral("/user.reg"));
    return userRegistry.open(QIODevice::ReadOnly)
           && userRegistry.readAll().contains("\"Graphics\"=\"x11,null\"");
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

QStringList windowsHostFolders()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("ITEMBENCH_WINDOWS_HOST_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    const QString here = QCoreApplication::applicationDirPath();
    folders << here + QStringLiteral("/windows_host") << here + QStringLiteral("/../lib/itembench");
    const QDir lib(here + QStringLiteral("/../lib"));
    for (const QString &multiarch : lib.entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs))
        folders << lib.filePath(multiarch + QStringLiteral("/itembench"));
    return folders;
}

QString windowsHostProgram(HostKind kind)
{
    const QString name = windowsHostFileName(kind == HostKind::Windows32);
    for (const QString &folder : windowsHostFolders()) {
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

bool ensureWinePrefix(const WineInstallation &wine, HostStartProblem *problem)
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
    const auto fail = [&](HostStartProblem::Kind kind, const QString &path, const QString &target = QString(),
                          const QString &output = QString(), int error = 0) {
        progress.stage = WinePrefixProgress::Stage::Failed;
        progress.elapsedMs = clock.elapsed();
        progress.problem = HostStartProblem(kind, path);
        progress.problem.target = target;
        progress.problem.output = output;
        progress.problem.error = error;
        report(progress);
        if (problem)
            *problem = progress.problem;
        return false;
    };

    // Made beside its final place and renamed when complete, so that an
    // interrupted creation never leaves a prefix that looks ready, and two
    // benches starting at once do not build into the same folder.
    const QString parent = QFileInfo(prefix).absolutePath();
    errno = 0;
    if (!QDir().mkpath(parent))
        return fail(HostStartProblem::Kind::PrefixFolderNotMade, parent, {}, {}, errno);
    errno = 0;
    QTemporaryDir building(parent + QStringLiteral("/wine-creating-XXXXXX"));
    if (!building.isValid())
        return fail(HostStartProblem::Kind::PrefixTempNotMade, parent, {}, {}, errno);
    QProcessEnvironment environment = wineEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), building.path());
    const QString loader = wine.loader64.isEmpty() ? wine.loader32 : wine.loader64;
    // wineboot's status says little (a 32-bit half that cannot run fails
    // it while the prefix is fine): the files it leaves behind decide.
    QString output;
    runWineTool(loader, {QStringLiteral("wineboot.exe"), QStringLiteral("-i")}, environment, tick, &output);
    // Without a display Wine's own headless driver takes over, so that
    // scripted runs work on a machine without one.
    // Under load reg.exe has been seen to end before its change was kept;
    // the file is read back and the change made once more if it is missing.
    for (int attempt = 0; attempt < 2 && !headlessDriverKept(building.path()); ++attempt) {
        runWineTool(loader,
                    {QStringLiteral("reg.exe"), QStringLiteral("add"),
                     QStringLiteral("HKCU\\Software\\Wine\\Drivers"), QStringLiteral("/v"),
                     QStringLiteral("Graphics"), QStringLiteral("/d"), QStringLiteral("x11,null"),
                     QStringLiteral("/f")},
                    environment, tick, nullptr);
        // The registry reaches its files when the prefix's server ends.
        if (!wine.server.isEmpty())
            runWineTool(wine.server, {QStringLiteral("-w")}, environment, tick, nullptr);
    }
    if (!isPrefix(building.path()))
        return fail(HostStartProblem::Kind::PrefixNotMade, prefix, {}, output);
    errno = 0;
    if (!QDir().rename(building.path(), prefix) && !isPrefix(prefix))
        return fail(HostStartProblem::Kind::PrefixNotRenamed, building.path(), prefix, {}, errno);
    keepRootDrive(prefix);
    progress.stage = WinePrefixProgress::Stage::Finished;
    progress.elapsedMs = clock.elapsed();
    report(progress);
    return true;
}

bool wineRunsThirtyTwoBit(const WineInstallation &wine, HostStartProblem *problem)
{
    // Asked once per process: the answer changes only with the machine.
    static std::optional<HostStartProblem> refusal;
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
        const QString loader = wine.probe32.isEmpty() ? wine.loader32 : wine.probe32;
        if (!started && probe.error() == QProcess::FailedToStart
            && probe.errorString().contains(QStringLiteral("format"), Qt::CaseInsensitive))
            refusal = HostStartProblem(HostStartProblem::Kind::NoThirtyTwoBitMachine, loader);
        else if (output.contains(QStringLiteral("Exec format error")))
            refusal = HostStartProblem(HostStartProblem::Kind::NoThirtyTwoBitMachine, loader);
        else if (!finished || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            refusal = HostStartProblem(HostStartProblem::Kind::ThirtyTwoBitWineFailed, loader);
            refusal->output = output;
            refusal->reason = probe.errorString();
        }
        else
            refusal = HostStartProblem();
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(1000);
        }
    }
    if (problem)
        *problem = *refusal;
    return refusal->kind == HostStartProblem::Kind::None;
}

std::optional<WineHostCommand> windowsHostCommand(HostKind kind, int heartbeatIntervalMs,
                                                  HostStartProblem *problem)
{
    const WineInstallation wine = findWine();
    const QString loader = wine.loaderFor(kind);
    if (loader.isEmpty()) {
        if (problem)
            *problem = HostStartProblem(HostStartProblem::Kind::NoWine, qEnvironmentVariable("ITEMBENCH_WINE"));
        return std::nullopt;
    }
    if (kind == HostKind::Windows32 && !wineRunsThirtyTwoBit(wine, problem))
        return std::nullopt;
    WineHostCommand command;
    const QString host = windowsHostProgram(kind);
    if (host.isEmpty()) {
        if (problem) {
            *problem = HostStartProblem(HostStartProblem::Kind::NoHostProgram,
                                        windowsHostFileName(kind == HostKind::Windows32));
            problem->output = windowsHostFolders().join(QLatin1Char('\n'));
        }
        return std::nullopt;
    }
    if (!ensureWinePrefix(wine, problem))
        return std::nullopt;
    command.environment = wineEnvironment();
    keepWineWarm(wine, loader, host, command.environment);
    command.program = loader;
    command.arguments = {host, QStringLiteral("--heartbeat-ms"), QString::number(heartbeatIntervalMs)};
    return command;
}
