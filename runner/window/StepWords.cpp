/*
 * Splits a line into bare and quoted words in one scan from left to right, and quotes a text so
 * that the scan gives it back unchanged. One index moves through the line, and each turn of the
 * outer loop skips one space or reads one whole word.
 */
#include "StepWords.h"

std::optional<QList<StepWord>> splitStepWords(const QString &line, QString *error)
{
    QList<StepWord> words;
    qsizetype at = 0;
    while (at < line.size()) {
        if (line.at(at).isSpace()) {
            ++at;
            continue;
        }
        StepWord word;
        if (line.at(at) != QLatin1Char('"')) {
            // A quote also ends a bare word, so ab"c d" gives the word ab and then the quoted word
            // c d.
            while (at < line.size() && !line.at(at).isSpace() && line.at(at) != QLatin1Char('"'))
                word.text += line.at(at++);
            words << word;
            continue;
        }
        word.quoted = true;
        const qsizetype opened = at++;
        bool closed = false;
        while (at < line.size()) {
            const QChar c = line.at(at++);
            if (c == QLatin1Char('"')) {
                closed = true;
                break;
            }
            if (c == QLatin1Char('\\')) {
                // The end of the line is tested first, since at() must not be called there. The
                // index already stands one past the backslash, which makes it the backslash's
                // column counted from 1.
                if (at == line.size() || (line.at(at) != QLatin1Char('"') && line.at(at) != QLatin1Char('\\'))) {
                    if (error)
                        *error = QStringLiteral("a backslash at column %1 escapes only \" or \\").arg(at);
                    return std::nullopt;
                }
                word.text += line.at(at++);
                continue;
            }
            word.text += c;
        }
        if (!closed) {
            if (error)
                *error = QStringLiteral("the quote at column %1 is not closed").arg(opened + 1);
            return std::nullopt;
        }
        // Empty quotes still add a word, with empty text and quoted set.
        words << word;
    }
    return words;
}

QString quotedStepText(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled first; in the other order, those added before the quotes would be
    // doubled too.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}
