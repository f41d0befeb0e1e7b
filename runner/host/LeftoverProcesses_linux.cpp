#include "LeftoverProcesses.h"

// Linux: this process is the subreaper of its descendants, read from /proc.

#include "ItemHostSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr int kLongestCommand = 60;
// A killed process is gone at once unless the kernel holds it in a
// system call; that long is waited for before it is left to the system.
constexpr int kReapMs = 2000;
// Each round ends one generation; a tree deeper than this is cut here.
constexpr int kRounds = 64;

struct ProcessEntry {
    qint64 pid = 0;
    qint64 parent = 0;
    char state = '?';
    QByteArray startTime; // in clock ticks after boot: with the pid, names one process
};

// "pid (name) state ppid ..." split after the name, which may hold spaces
// and ')': the state first, the start time 19 fields on.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).split(' ');
}

constexpr qsizetype kStartTimeField = 19;

QByteArray startTimeOf(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > kStartTimeField ? fields.at(kStartTimeField) : QByteArray();
}

// Kills the process the snapshot saw, not one that has taken its id since:
// a process descriptor holds on to one process, whose start time then says
// whether it is the one seen. Where the kernel has none (before 5.3), by id.
void killProcessSeen(const ProcessEntry &entry)
{
    const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(entry.pid), 0u));
    if (descriptor < 0) {
        if (errno == ENOSYS)
            ::kill(pid_t(entry.pid), SIGKILL);
        return; // gone already
    }
    if (startTimeOf(entry.pid) == entry.startTime)
        ::syscall(SYS_pidfd_send_signal, descriptor, SIGKILL, nullptr, 0u);
    ::close(descriptor);
}

std::map<qint64, ProcessEntry> allProcesses()
{
    std::map<qint64, ProcessEntry> processes;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        if (fields.size() <= kStartTimeField || fields.at(0).isEmpty())
            continue;
        processes[pid] = ProcessEntry{pid, fields.at(1).toLongLong(), fields.at(0).at(0), fields.at(kStartTimeField)};
    }
    return processes;
}

// The children of pid as its threads' lists give them; nullopt where the
// kernel keeps no such lists.
std::optional<std::vector<qint64>> childrenOf(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    std::vector<qint64> children;
    bool listed = false;
    for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks + QLatin1Char('/') + thread + QStringLiteral("/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        listed = true;
        for (const QByteArray &word : list.readAll().split(' ')) {
            bool isPid = false;
            const qint64 child = word.trimmed().toLongLong(&isPid);
            if (isPid && child > 0)
                children.push_back(child);
        }
    }
    if (!listed)
        return std::nullopt;
    return children;
}

// The processes below root, every generation: read from their parents'
// lists, so that a check costs the same on a machine running hundreds of
// processes; from the whole of /proc where the kernel keeps no lists.
std::map<qint64, ProcessEntry> descendantsOf(qint64 root)
{
    std::map<qint64, ProcessEntry> processes;
    std::vector<qint64> parents{root};
    for (size_t i = 0; i < parents.size(); ++i) {
        const std::optional<std::vector<qint64>> children = childrenOf(parents[i]);
        if (!children) {
            if (i == 0)
                return allProcesses();
            continue; // gone meanwhile
        }
        for (const qint64 pid : *children) {
            const QList<QByteArray> fields = statFields(pid);
            if (fields.size() <= kStartTimeField || fields.at(0).isEmpty() || processes.count(pid))
                continue;
            processes[pid] = ProcessEntry{pid, parents[i], fields.at(0).at(0), fields.at(kStartTimeField)};
            parents.push_back(pid);
        }
    }
    return processes;
}

QString commandOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QByteArray line;
    if (file.open(QIODevice::ReadOnly))
        line = file.readAll();
    while (line.endsWith('\0'))
        line.chop(1);
    line.replace('\0', ' ');
    QString command = QString::fromLocal8Bit(line).simplified();
    if (command.isEmpty()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly))
            command = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    if (command.size() > kLongestCommand)
        command = command.left(kLongestCommand - 1) + QChar(0x2026);
    return command.isEmpty() ? QStringLiteral("?") : command;
}

bool isWineOwn(qint64 pid)
{
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (QFileInfo(executable).fileName().startsWith(QLatin1String("wineserver")))
        return true;
    QByteArray commandLine;
    QByteArray kernelName;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly))
        commandLine = cmdline.readAll();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        kernelName = comm.readAll().trimmed();
    while (commandLine.endsWith('\0'))
        commandLine.chop(1);
    return isWineOwnCommand(commandLine.isEmpty() ? QList<QByteArray>() : commandLine.split('\0'), kernelName);
}

void reap(const std::set<qint64> &children)
{
    std::set<qint64> left = children;
    QElapsedTimer clock;
    clock.start();
    while (!left.empty() && clock.elapsed() < kReapMs) {
        for (auto it = left.begin(); it != left.end();) {
            const pid_t done = ::waitpid(pid_t(*it), nullptr, WNOHANG);
            it = done == 0 ? std::next(it) : left.erase(it);
        }
        if (!left.empty())
            QThread::msleep(5);
    }
}

} // namespace

namespace {

// Wine's services for a prefix, as their programs are named.
constexpr const char *kWineServices[] = {"services.exe", "winedevice.exe", "plugplay.exe",
                                         "explorer.exe", "rpcss.exe",      "svchost.exe",
                                         "wineboot.exe", "conhost.exe",    "winemenubuilder.exe"};

// The name after the last '/' or '\\', in lower case.
QString lastPathPart(const QByteArray &path)
{
    const QString text = QString::fromLocal8Bit(path).toLower();
    return text.mid(std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\'))) + 1);
}

bool isWineLoader(const QByteArray &argument)
{
    static const QStringList loaders = {QStringLiteral("wine"), QStringLiteral("wine64"),
                                        QStringLiteral("wine-preloader"), QStringLiteral("wine64-preloader")};
    return loaders.contains(lastPathPart(argument));
}

} // namespace

bool isWineOwnCommand(const QList<QByteArray> &arguments, const QByteArray &kernelName)
{
    // The keeper a Windows run starts beside the server holds Wine's
    // desktop for the runs after it, and ends by itself. Seen as Wine
    // shows it, or still as the loader's (or setsid's) command.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString name = lastPathPart(arguments.at(i));
        if ((name == QLatin1String("item-host-64.exe") || name == QLatin1String("item-host-32.exe"))
            && arguments.at(i + 1) == "--keep-warm")
            return true;
    }
    // A process that is ending has no command line left, only the name the
    // kernel keeps for it: the program's name, cut to 15 characters.
    if (arguments.isEmpty()) {
        if (kernelName.startsWith("wineserver"))
            return true;
        for (const char *service : kWineServices) {
            if (kernelName == QByteArray(service).left(15))
                return true;
        }
        return false;
    }
    // Wine shows a running service by its Windows path; one just started
    // shows the loader first.
    qsizetype first = 0;
    while (first < arguments.size() - 1 && isWineLoader(arguments.at(first)))
        ++first;
    const QString program = QString::fromLocal8Bit(arguments.at(first)).toLower();
    const bool inSystemFolder = program.startsWith(QLatin1String("c:\\windows\\system32\\"));
    const bool afterLoader = first > 0 && !program.contains(QLatin1Char('/')) && !program.contains(QLatin1Char('\\'));
    if (!inSystemFolder && !afterLoader)
        return false;
    for (const char *service : kWineServices) {
        if (lastPathPart(arguments.at(first)) == QLatin1String(service))
            return true;
    }
    return false;
}

namespace {

// With no session bus address given, D-Bus libraries use the user's bus
// in the runtime folder, and where there is none start one on demand
// ("autolaunch"). An address of a transport no library knows makes them
// fail at once instead, quietly.
void keepSessionBusFromStartingOnDemand()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty() && !address.startsWith("autolaunch:"))
        return;
    const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
    struct stat status {};
    const QByteArray userBus = runtimeFolder + "/bus";
    if (address.isEmpty() && !runtimeFolder.isEmpty() && ::stat(userBus.constData(), &status) == 0
        && S_ISSOCK(status.st_mode))
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
}

} // namespace

bool adoptOrphans()
{
    keepSessionBusFromStartingOnDemand();
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

bool adoptsOrphans()
{
    int adopts = 0;
    return ::prctl(PR_GET_CHILD_SUBREAPER, &adopts) == 0 && adopts != 0;
}

QList<LeftoverProcess> endLeftoverProcesses()
{
    QList<LeftoverProcess> ended;
    if (!adoptsOrphans())
        return ended;
    const qint64 self = ::getpid();
    const QList<qint64> hostList = runningItemHostPids();
    const std::set<qint64> hosts(hostList.begin(), hostList.end());
    std::set<qint64> named;
    for (int round = 0; round < kRounds; ++round) {
        const std::map<qint64, ProcessEntry> processes = descendantsOf(self);
        std::multimap<qint64, qint64> childrenOf;
        for (const auto &[pid, entry] : processes)
            childrenOf.emplace(entry.parent, pid);

        std::set<qint64> children;
        std::vector<qint64> tree;
        const auto [first, last] = childrenOf.equal_range(self);
        for (auto it = first; it != last; ++it) {
            if (hosts.count(it->second) || isWineOwn(it->second))
                continue;
            children.insert(it->second);
            tree.push_back(it->second);
        }
        if (children.empty())
            break;
        // Whatever those started goes with them.
        for (size_t i = 0; i < tree.size(); ++i) {
            const auto [from, to] = childrenOf.equal_range(tree[i]);
            for (auto it = from; it != to; ++it)
                tree.push_back(it->second);
        }
        for (const qint64 pid : tree) {
            const ProcessEntry &entry = processes.at(pid);
            if (entry.state != 'Z' && entry.state != 'X' && named.insert(pid).second)
                ended << LeftoverProcess{pid, commandOf(pid)};
            killProcessSeen(entry);
        }
        reap(children);
    }
    return ended;
}
