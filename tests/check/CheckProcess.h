/*
 * Starts the bench's check command as a child process, waits for it to end and sorts its printed
 * lines into a CheckRun. runCheck fills the maps by check name; a test then compares them with
 * expected values built by the helpers at the end. checksWith returns names in the map's
 * alphabetical order, so a list written in another order has to pass through sortedNames first.
 */
#pragma once

// Runs the real `itembench check` as a user would and reads what it printed.

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

struct CheckRun {
    // Stays -1 when the run timed out or crashed.
    int exitCode = -1;
    QString out;
    QString err;
    QMap<QString, QString> statusOf; // check name -> passed / failed / not applicable
    // Has an entry for each check in statusOf, empty when no reason was printed.
    QMap<QString, QString> reasonOf;
    QString summary; // the last line

    QStringList checksWith(const QString &status) const
    {
        QStringList names;
        for (auto it = statusOf.cbegin(); it != statusOf.cend(); ++it) {
            if (it.value() == status)
                names << it.key();
        }
        return names;
    }
    // Everything printed, for a failing comparison's message.
    QByteArray transcript() const { return (out + QStringLiteral("--- stderr:\n") + err).toUtf8(); }
};

inline CheckRun runCheck(const QStringList &arguments, int waitMs = 120000,
                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ITEMBENCH_PATH), QStringList{QStringLiteral("check")} + arguments);
    CheckRun run;
    // Also false when the program could not be started, so that case gives the same message.
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        // Waits for the killed child to be gone before the QProcess is destroyed.
        process.waitForFinished();
        run.err = QStringLiteral("itembench check did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    // The dash and reason are optional; without them the third capture is empty.
    static const QRegularExpression line(QStringLiteral("^([a-z-]+): (passed|failed|not applicable)(?: \u2014 (.*))?$"));
    for (const QString &text : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) {
            run.statusOf.insert(match.captured(1), match.captured(2));
            run.reasonOf.insert(match.captured(1), match.captured(3));
        }
        // Overwritten by each non-empty line, matched or not, so the last one remains.
        run.summary = text;
    }
    return run;
}

inline QStringList sortedNames(QStringList names)
{
    names.sort();
    return names;
}

inline QString summaryLine(int passed, int failed, int notApplicable)
{
    return QStringLiteral("%1 passed, %2 failed, %3 not applicable").arg(passed).arg(failed).arg(notApplicable);
}

inline const QStringList &allCheckNames()
{
    // Not alphabetical, so sort it before comparing with checksWith.
    static const QStringList names = {
        QStringLiteral("exports"),      QStringLiteral("reload"), QStringLiteral("answers"),
        QStringLiteral("item-limit"),   QStringLiteral("lesson-limit"), QStringLiteral("texts"),
        QStringLiteral("destroy"),      QStringLiteral("start-date"), QStringLiteral("memory"),
        QStringLiteral("processes"),    QStringLiteral("inputs")};
    return names;
}
