#pragma once

// A check that tries several cases (six answers, four endings) and finds
// the same fault in many of them says it once: "all 6 answers: crashed in
// PrepareAndShowModal (...)", or the cases before their one finding.

#include <QList>
#include <QString>

struct CaseFinding {
    QString subject; // "ok with lesson type 0"
    QString text;    // what went wrong there
};

// The findings as one reason, in the order they were found; findings with
// the same text are said once, after their subjects, or after "all <total>
// <cases>" when every one of total cases has it.
QString mergedFindings(const QList<CaseFinding> &findings, qsizetype total, const QString &cases);
