#include "AnsiCodePage.h"

#include <algorithm>
#include <optional>

#include <windows.h>

namespace AnsiCodePage {
namespace {

// Windows' US-ASCII code page drops the top bit of a byte rather than
// refusing it.
constexpr UINT kAsciiCodePage = 20127;

// The code page a codeset name stands for: "UTF-8", "CP1251" or
// "WINDOWS-1251"; 0 for a name Windows has no code page for.
UINT codePageOf(const QByteArray &codeset)
{
    if (codeset.isEmpty())
        return GetACP();
    const QByteArray name = codeset.toUpper();
    if (name == "UTF-8" || name == "UTF8")
        return CP_UTF8;
    for (const char *ascii : {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "646"}) {
        if (name == ascii)
            return kAsciiCodePage;
    }
    for (const char *prefix : {"CP", "WINDOWS-"}) {
        if (name.startsWith(prefix)) {
            bool ok = false;
            const uint number = name.mid(qsizetype(qstrlen(prefix))).toUInt(&ok);
            return ok && IsValidCodePage(number) ? number : 0;
        }
    }
    return 0;
}

// Nothing when a byte is no character of the code page.
std::optional<QString> strictlyToWide(UINT codePage, const char *bytes, int length)
{
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
    if (size == 0)
        return std::nullopt;
    QString out(size, Qt::Uninitialized);
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, reinterpret_cast<wchar_t *>(out.data()), size);
    return out;
}

} // namespace

QByteArray systemCodeset()
{
    return "CP" + QByteArray::number(uint(GetACP()));
}

QByteArray fromWide(const QString &text, const QByteArray &codeset)
{
    if (text.isEmpty())
        return QByteArray();
    const UINT codePage = codePageOf(codeset);
    if (codePage == 0)
        return text.toLatin1(); // an unknown codeset: keep what one byte holds
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int length = int(text.size());
    // UTF-8 holds every character and takes no replacement of its own.
    // No "best fit" either: a character the code page lacks is '?', not a
    // look-alike.
    const char *replacement = codePage == CP_UTF8 ? nullptr : "?";
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(codePage, flags, wide, length, nullptr, 0, replacement, nullptr);
    QByteArray out(size, Qt::Uninitialized);
    WideCharToMultiByte(codePage, flags, wide, length, out.data(), size, replacement, nullptr);
    return out;
}

QString toWide(const QByteArray &text, const QByteArray &codeset)
{
    if (text.isEmpty())
        return QString();
    const UINT codePage = codePageOf(codeset);
    if (codePage == 0)
        return QString::fromLatin1(text);
    if (codePage == kAsciiCodePage) {
        QString out = QString::fromLatin1(text);
        std::replace_if(out.begin(), out.end(), [](QChar c) { return c.unicode() > 0x7F; }, QChar(0xFFFD));
        return out;
    }
    if (const std::optional<QString> whole = strictlyToWide(codePage, text.constData(), int(text.size())))
        return *whole;
    if (codePage == CP_UTF8)
        return QString::fromUtf8(text);
    // Character by character, so that each byte that is none becomes U+FFFD.
    QString out;
    for (qsizetype at = 0; at < text.size();) {
        const int length = IsDBCSLeadByteEx(codePage, BYTE(text[at])) && at + 1 < text.size() ? 2 : 1;
        out += strictlyToWide(codePage, text.constData() + at, length).value_or(QString(QChar(0xFFFD)));
        at += length;
    }
    return out;
}

} // namespace AnsiCodePage
