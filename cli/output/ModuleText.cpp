/*
 * Finds and replaces the UTF-16 units that reports cannot carry. xmlSafeText and loneSurrogateAt
 * walk the text alike, taking a valid surrogate pair as one step, so only unpaired halves are
 * caught.
 */
#include "ModuleText.h"

namespace {

// Lets surrogates through, as one unit cannot tell whether it is paired; the caller has to check
// that first.
bool allowedInXml(char16_t unit)
{
    if (unit < 0x20)
        return unit == u'\t' || unit == u'\n' || unit == u'\r';
    return unit != 0xFFFE && unit != 0xFFFF;
}

QString unitEscape(char16_t unit)
{
    return QStringLiteral("\\u") + QString::number(unit, 16).toUpper().rightJustified(4, u'0');
}

} // namespace

std::optional<qsizetype> loneSurrogateAt(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Reached by a low half with no high one before it, or a high half at the end or before
        // another character.
        if (unit.isSurrogate())
            return i;
    }
    return std::nullopt;
}

QString loneSurrogateText(const QString &text)
{
    const std::optional<qsizetype> at = loneSurrogateAt(text);
    if (!at)
        return QString();
    return QStringLiteral("a lone surrogate 0x%1 at unit %2")
        .arg(text.at(*at).unicode(), 4, 16, QLatin1Char('0'))
        .arg(*at);
}

QString xmlSafeText(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe += unit;
            safe += text.at(++i);
        } else if (unit.isSurrogate() || !allowedInXml(unit.unicode())) {
            safe += unitEscape(unit.unicode());
        } else {
            safe += unit;
        }
    }
    return safe;
}

QString htmlText(const QString &text)
{
    return xmlSafeText(text).toHtmlEscaped();
}
