#include "StandardErrorWrite.h"

// Linux: descriptor 2 is polled first; a write of at most PIPE_BUF bytes to
// a pipe that has room then goes whole without blocking.

#include <algorithm>
#include <cerrno>
#include <climits>

#include <poll.h>
#include <unistd.h>

qsizetype writeStandardErrorNow(const QByteArray &text)
{
    for (;;) {
        pollfd descriptor{STDERR_FILENO, POLLOUT, 0};
        const int ready = ::poll(&descriptor, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return -1;
        if (ready <= 0 || !(descriptor.revents & POLLOUT))
            return 0;
        const ssize_t written =
            ::write(STDERR_FILENO, text.constData(), size_t(std::min<qsizetype>(text.size(), PIPE_BUF)));
        if (written < 0 && errno == EINTR)
            continue;
        return written < 0 ? 0 : qsizetype(written);
    }
}
