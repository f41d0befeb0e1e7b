#include "StandardErrorWrite.h"

// Windows: a console or a file takes a write at once; a pipe whose reader
// is slow may hold this write until it reads, as Windows gives no way to
// ask a pipe handle opened for blocking writes whether it has room.

#include <windows.h>

qsizetype writeStandardErrorNow(const QByteArray &text)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return -1;
    DWORD written = 0;
    if (!WriteFile(error, text.constData(), DWORD(text.size()), &written, nullptr))
        return -1;
    return qsizetype(written);
}
