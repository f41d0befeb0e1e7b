#include "AnsiCodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace AnsiCodePage {
namespace {

// One iconv conversion, closed on every path.
class Converter {
public:
    Converter(const QByteArray &to, const QByteArray &from)
        : handle_(iconv_open(to.constData(), from.constData()))
    {
    }
    ~Converter()
    {
        if (valid())
            iconv_close(handle_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts input; on an input sequence that cannot be converted, calls
    // skip(in, left, out) which writes a replacement and steps over it.
    template <typename Skip>
    QByteArray run(const QByteArray &input, Skip skip)
    {
        QByteArray out;
        out.resize(input.size() * 2 + 16);
        char *in = const_cast<char *>(input.constData());
        size_t inLeft = size_t(input.size());
        char *dst = out.data();
        size_t outLeft = size_t(out.size());
        while (inLeft > 0) {
            if (iconv(handle_, &in, &inLeft, &dst, &outLeft) != size_t(-1))
                break;
            if (errno == E2BIG) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = size_t(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL: an unconvertible or cut-off sequence.
            if (outLeft < 4) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() + 16);
                dst = out.data() + used;
                outLeft = size_t(out.size() - used);
            }
            skip(in, inLeft, dst, outLeft);
        }
        out.resize(dst - out.data());
        return out;
    }

private:
    iconv_t handle_;
};

// Where the locale's charset is plain ASCII (no locale set at all), UTF-8
// stands in for it: ASCII would leave nothing but '?' of any other script.
QByteArray defaultCodeset()
{
    const QByteArray system = systemCodeset();
    for (const char *ascii : {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "646"}) {
        if (system.compare(ascii, Qt::CaseInsensitive) == 0)
            return QByteArrayLiteral("UTF-8");
    }
    return system;
}

QByteArray effectiveCodeset(const QByteArray &codeset)
{
    return codeset.isEmpty() ? defaultCodeset() : codeset;
}

// Length of the UTF-8 sequence that starts with lead.
size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

} // namespace

QByteArray systemCodeset()
{
    const char *name = nl_langinfo(CODESET);
    return (name && *name) ? QByteArray(name) : QByteArray("ANSI_X3.4-1968");
}

QByteArray fromWide(const QString &text, const QByteArray &codeset)
{
    if (text.isEmpty())
        return QByteArray();
    Converter converter(effectiveCodeset(codeset), "UTF-8");
    if (!converter.valid())
        return text.toLatin1(); // an unknown codeset: keep what one byte holds
    return converter.run(text.toUtf8(), [](char *&in, size_t &inLeft, char *&out, size_t &outLeft) {
        const size_t step = std::min(inLeft, utf8Length(static_cast<unsigned char>(*in)));
        in += step;
        inLeft -= step;
        *out++ = '?';
        --outLeft;
    });
}

QString toWide(const QByteArray &text, const QByteArray &codeset)
{
    if (text.isEmpty())
        return QString();
    Converter converter("UTF-8", effectiveCodeset(codeset));
    if (!converter.valid())
        return QString::fromLatin1(text);
    const QByteArray utf8 = converter.run(text, [](char *&in, size_t &inLeft, char *&out, size_t &outLeft) {
        ++in;
        --inLeft;
        // U+FFFD in UTF-8
        *out++ = char(0xEF);
        *out++ = char(0xBF);
        *out++ = char(0xBD);
        outLeft -= 3;
    });
    return QString::fromUtf8(utf8);
}

} // namespace AnsiCodePage
