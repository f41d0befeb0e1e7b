#pragma once

// The real itembench executable run as a user runs it: offscreen, in a
// UTF-8 locale, with what it printed and its exit status (-1 when it
// crashed or had to be killed).

#include <QProcess>
#include <QString>
#include <QStringList>

struct FinishedItembench {
    int exitCode = -1;
    QString out;
    QString err;
};

inline FinishedItembench runItembenchCommand(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}
