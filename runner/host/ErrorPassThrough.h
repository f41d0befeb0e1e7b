#pragma once

// The item hosts' standard error, passed on to this process's own without
// ever waiting for it: the thread that writes it also watches the hosts'
// time limits, so a caller that does not read the pipe must not stop it.
// What the reader does not take at once is kept, up to a bound; beyond it,
// output is dropped, and a note says how much once the reader takes again.
// GUI thread only.

#include <QByteArray>

// Passes text on to descriptor 2 as far as it can be written now.
void passOnErrorOutput(const QByteArray &text);

// Writes what is kept as far as the reader takes it now.
void flushErrorOutput();
