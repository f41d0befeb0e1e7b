#include "HostProcessGroup.h"

// Linux: a process group of the host's own, so that ending the host ends
// whatever the module started too (what leaves the group is found by
// LeftoverProcesses); and no host outlives its parent, even one stuck in a
// module that never reads the closed pipe.

#include <algorithm>

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Descriptors this process was given without close-on-exec (a CI runner's
// pipes, a make jobserver) are no host's business: held open by a host or
// by Wine's lasting processes, they would keep a caller waiting for an end
// of file. Run in the child between fork and exec: async-signal-safe only.
void closeInheritedDescriptorsOnExec()
{
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel older than 5.11: one descriptor at a time.
    struct rlimit limit;
    const rlim_t most = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        ? std::min<rlim_t>(limit.rlim_cur, 1 << 20)
        : 1 << 16;
    for (int fd = 3; rlim_t(fd) < most; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

struct HostProcessGroup::Private {
    pid_t pid = 0;
};

HostProcessGroup::HostProcessGroup()
    : d(std::make_unique<Private>())
{
}

HostProcessGroup::~HostProcessGroup() = default;

void HostProcessGroup::prepare(QProcess &process)
{
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        closeInheritedDescriptorsOnExec();
    });
}

void HostProcessGroup::started(QProcess &process)
{
    d->pid = pid_t(process.processId());
    ::setpgid(d->pid, d->pid); // in case the parent runs first
}

void HostProcessGroup::killAll()
{
    if (d->pid <= 0)
        return;
    ::kill(-d->pid, SIGKILL);
    ::kill(d->pid, SIGKILL);
}
