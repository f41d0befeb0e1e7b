#include "ErrorPassThrough.h"

#include "StandardErrorWrite.h"

#include <algorithm>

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
        const qsizetype written = writeStandardErrorNow(state.text);
        if (written < 0)
            state = Kept();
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
