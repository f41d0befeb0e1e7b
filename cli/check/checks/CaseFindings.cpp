/*
 * Joins the findings of one check into a single sentence, with subjects grouped under their text
 * in two lists that share an index.
 */
#include "CaseFindings.h"

#include <QStringList>

QString mergedFindings(const QList<CaseFinding> &findings, qsizetype total, const QString &cases)
{
    QStringList texts;
    QList<QStringList> subjects;
    for (const CaseFinding &finding : findings) {
        qsizetype at = texts.indexOf(finding.text);
        if (at < 0) {
            at = texts.size();
            texts << finding.text;
            subjects << QStringList();
        }
        // Added once, so that a case counted twice cannot make up the total: two of six never read
        // as "all 6".
        if (!subjects[at].contains(finding.subject))
            subjects[at] << finding.subject;
    }
    QStringList parts;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString who = subjects[i].size() == total && total > 1
            ? QStringLiteral("all %1 %2").arg(total).arg(cases)
            : subjects[i].join(QStringLiteral(", "));
        parts << who + QStringLiteral(": ") + texts[i];
    }
    return parts.join(QStringLiteral("; "));
}
