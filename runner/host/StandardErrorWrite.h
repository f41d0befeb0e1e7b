#pragma once

// Writing to this process's standard error without waiting on a reader.

#include <QByteArray>

// Writes of the start of text what goes now, and says how much that was:
// 0 when the reader takes nothing now, -1 when nobody can take it (a
// closed pipe, an error).
qsizetype writeStandardErrorNow(const QByteArray &text);
