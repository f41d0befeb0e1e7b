#pragma once

#include <QByteArray>
#include <QString>

// The system's 8-bit code page: on Linux the codeset of the current locale
// (LC_CTYPE), converted through iconv; on Windows the ANSI code page. A
// character the code page cannot hold becomes '?', a byte that is no
// character of it becomes U+FFFD.
namespace AnsiCodePage {

// The codeset name of the current locale, e.g. "UTF-8" or "CP1251".
QByteArray systemCodeset();

// codeset empty: the system's code page.
QByteArray fromWide(const QString &text, const QByteArray &codeset = {});
QString toWide(const QByteArray &text, const QByteArray &codeset = {});

} // namespace AnsiCodePage
