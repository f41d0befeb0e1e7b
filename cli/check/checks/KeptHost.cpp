#include "KeptHost.h"

#include <QDir>
#include <QFile>

namespace {

std::unique_ptr<ItemHostSession> &keptHost()
{
    static std::unique_ptr<ItemHostSession> host;
    return host;
}

// Whether any thread of the process has a child: something the module
// started, which must end with the host that started it.
bool hasChildren(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return true; // cannot tell
    for (const QString &thread : threads) {
        QFile children(tasks + QLatin1Char('/') + thread + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly) || !children.readAll().trimmed().isEmpty())
            return true;
    }
    return false;
}

// Whether the library is still mapped into the process after its release
// (built not to unload, or held by something it started): what it kept
// would reach the next check.
bool stillMapped(qint64 pid, const QString &libraryPath)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray path = QFile::encodeName(libraryPath);
    return maps.readAll().contains(path);
}

bool asGoodAsFresh(ItemHostSession &host, const QString &libraryPath)
{
    if (host.hasFailed() || host.pid() <= 0)
        return false;
    const std::optional<HostState> state = host.query();
    if (!state || state->visibleTopLevelWindows != 0)
        return false;
    return !hasChildren(host.pid()) && !stillMapped(host.pid(), libraryPath);
}

} // namespace

void keepOrEndHost(std::unique_ptr<ItemHostSession> host, const QString &libraryPath)
{
    if (!host)
        return;
    if (!asGoodAsFresh(*host, libraryPath)) {
        host->quit();
        return;
    }
    endKeptHost();
    keptHost() = std::move(host);
}

std::unique_ptr<ItemHostSession> takeKeptHost(HostKind kind)
{
    std::unique_ptr<ItemHostSession> &kept = keptHost();
    if (!kept || kept->kind() != kind || kept->hasFailed()) {
        endKeptHost();
        return nullptr;
    }
    return std::move(kept);
}

void endKeptHost()
{
    if (std::unique_ptr<ItemHostSession> host = std::move(keptHost()))
        host->quit();
}
