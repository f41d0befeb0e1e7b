#include "ErrorPassThrough.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <poll.h>
#include <unistd.h>

namespace {

// What is kept for a reader that is slow; more is dropped.
constexpr qsizetype kKeptBytes = 256 * 1024;

struct Kept {
    QByteArray text;
    qint64 dropped = 0; // bytes dropped since the last note
};

Kept &kept()
{
    static Kept state;
    return state;
}

// Whether descriptor 2 takes PIPE_BUF bytes now without blocking; a pipe
// then has a free buffer, and a write of that much goes whole. False on an
// error, with what is kept thrown away: there is nobody to take it.
bool writable()
{
    pollfd descriptor{STDERR_FILENO, POLLOUT, 0};
    int ready = 0;
    do
        ready = ::poll(&descriptor, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready > 0 && (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        kept() = Kept();
        return false;
    }
    return ready > 0 && (descriptor.revents & POLLOUT);
}

} // namespace

void flushErrorOutput()
{
    Kept &state = kept();
    while (!state.text.isEmpty() || state.dropped > 0) {
        if (state.text.isEmpty()) {
            state.text = QByteArrayLiteral("itembench: ") + QByteArray::number(state.dropped)
                + QByteArrayLiteral(" bytes of an item host's standard error dropped: nothing read ours\n");
            state.dropped = 0;
        }
        if (!writable())
            return;
        const ssize_t written =
            ::write(STDERR_FILENO, state.text.constData(), size_t(std::min<qsizetype>(state.text.size(), PIPE_BUF)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        state.text.remove(0, written);
    }
}

void passOnErrorOutput(const QByteArray &text)
{
    Kept &state = kept();
    flushErrorOutput();
    // Once something was dropped, the rest waits behind the note.
    const qsizetype room = state.dropped > 0 ? 0 : std::max<qsizetype>(kKeptBytes - state.text.size(), 0);
    state.text.append(text.left(room));
    state.dropped += text.size() - std::min(room, text.size());
    flushErrorOutput();
}
