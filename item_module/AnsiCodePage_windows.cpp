#include "AnsiCodePage.h"

#include <windows.h>

namespace AnsiCodePage {
namespace {

// The code page a codeset name stands for: "UTF-8", "CP1251" or
// "WINDOWS-1251"; 0 for a name Windows has no code page for.
UINT codePageOf(const QByteArray &codeset)
{
    if (codeset.isEmpty())
        return CP_ACP;
    const QByteArray name = codeset.toUpper();
    if (name == "UTF-8" || name == "UTF8")
        return CP_UTF8;
    for (const char *prefix : {"CP", "WINDOWS-"}) {
        if (name.startsWith(prefix)) {
            bool ok = false;
            const uint number = name.mid(qsizetype(qstrlen(prefix))).toUInt(&ok);
            return ok && IsValidCodePage(number) ? number : 0;
        }
    }
    return 0;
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
    const char *replacement = codePage == CP_UTF8 ? nullptr : "?";
    const int size = WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, replacement, nullptr);
    QByteArray out(size, Qt::Uninitialized);
    WideCharToMultiByte(codePage, 0, wide, length, out.data(), size, replacement, nullptr);
    return out;
}

QString toWide(const QByteArray &text, const QByteArray &codeset)
{
    if (text.isEmpty())
        return QString();
    const UINT codePage = codePageOf(codeset);
    if (codePage == 0)
        return QString::fromLatin1(text);
    // Bytes that are no character of the code page become U+FFFD.
    const int size = MultiByteToWideChar(codePage, 0, text.constData(), int(text.size()), nullptr, 0);
    QString out(size, Qt::Uninitialized);
    MultiByteToWideChar(codePage, 0, text.constData(), int(text.size()), reinterpret_cast<wchar_t *>(out.data()), size);
    return out;
}

} // namespace AnsiCodePage
