#pragma once

// What reading `run`'s options asks of the platform.

#include <QByteArray>
#include <QFileInfo>
#include <QString>

// What a path that is no regular file is ("a folder", "a FIFO"), for a
// message; empty when unknown.
QString nonFileKind(const QFileInfo &file);

// Whether texts of the Windows code page number (codeset: its name, as
// "CP1251") can be converted here, and why not when not.
bool canConvertCodePage(uint number, const QByteArray &codeset);
QString codePageUnknownReason(const QByteArray &codeset);
