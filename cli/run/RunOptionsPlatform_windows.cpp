/*
 * Describes paths that are no files and checks code pages by number; the codeset name serves only
 * for the message.
 */
#include "RunOptionsPlatform.h"

// Windows: the code pages are the system's own.

#include <windows.h>

QString nonFileKind(const QFileInfo &file)
{
    return file.isDir() ? QStringLiteral("a folder") : QString();
}

bool canConvertCodePage(uint number, const QByteArray &)
{
    // UTF-8 passes without asking the system.
    return number == CP_UTF8 || IsValidCodePage(number);
}

QString codePageUnknownReason(const QByteArray &codeset)
{
    return QStringLiteral("Windows has no %1 installed").arg(QString::fromLatin1(codeset));
}
