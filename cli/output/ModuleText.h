#pragma once

// Texts a module returned, on their way into the reports. A module may
// return any UTF-16 units; XML 1.0 (JUnit files) takes only some
// characters, and a lone surrogate has no UTF-8 at all. Every module text
// that reaches XML or HTML goes through here, so that each report stays
// well-formed whatever the module returned.

#include <QString>

#include <optional>

// The unit of the first surrogate that is not half of a pair; nullopt when
// the text is well-formed UTF-16.
std::optional<qsizetype> loneSurrogateAt(const QString &text);

// "a lone surrogate 0xd800 at unit 2"; empty when the text is well-formed.
QString loneSurrogateText(const QString &text);

// The text as XML 1.0 can carry it: a unit it forbids (a control character
// other than tab, line feed and carriage return; a lone surrogate; U+FFFE,
// U+FFFF) is written as "\uXXXX" instead. The XML writer escapes the rest.
QString xmlSafeText(const QString &text);

// The same, escaped for HTML (&, <, >, ").
QString htmlText(const QString &text);
