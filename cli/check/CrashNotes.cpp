/*
 * Marks backtraces among a check's notes by their heading and shortens the ones repeated across
 * outcomes.
 */
#include "CrashNotes.h"

#include <QHash>

namespace {

const QString &headingStart()
{
    static const QString start = QStringLiteral("backtrace of the crash");
    return start;
}

} // namespace

bool isBacktraceLine(const QString &note)
{
    // The size test comes first so that a lone '#' is not read past its end.
    return (note.size() > 1 && note.at(0) == u'#' && note.at(1).isDigit()) || note.startsWith(QChar(0x2026));
}

QStringList backtraceNote(const QString &where, const QStringList &frameLines)
{
    return QStringList{headingStart() + where + QLatin1Char(':')} + frameLines;
}

void showEachBacktraceOnce(QList<CheckOutcome> &outcomes)
{
    QHash<QString, QString> shownUnder; // the whole backtrace -> the check that shows it
    for (CheckOutcome &outcome : outcomes) {
        const QStringList &notes = outcome.result.notes;
        QStringList kept;
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const QString &note = notes.at(i);
            if (!note.startsWith(headingStart()) || !note.endsWith(QLatin1Char(':'))) {
                kept << note;
                continue;
            }
            qsizetype end = i + 1;
            while (end < notes.size() && isBacktraceLine(notes.at(end)))
                ++end;
            const QStringList block = notes.mid(i, end - i);
            // The key includes the heading, so the same frames under another call's heading count
            // as a different backtrace.
            const QString key = block.join(QLatin1Char('\n'));
            const auto shown = shownUnder.constFind(key);
            if (shown == shownUnder.constEnd()) {
                shownUnder.insert(key, outcome.name);
                kept << block;
            } else if (*shown != outcome.name) {
                // Only another check gets the reference; a repeat under the same check is dropped.
                kept << note + QStringLiteral(" as shown under ") + *shown;
            }
            // The loop's ++i then lands on the first note after the block: a heading at 2 with
            // three frames gives end 6, so i goes to 5, then 6.
            i = end - 1;
        }
        outcome.result.notes = kept;
    }
}
