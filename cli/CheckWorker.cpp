#include "CheckWorker.h"

#include "CheckReport.h"
#include "ExitCodes.h"
#include "Output.h"
#include "checks/CheckHost.h"

#include <QProcess>

int runCheckWorker(const CheckDefinition &check, const CheckContext &context)
{
    CheckResult result = check.run(context);
    result.notes << takeCrashNotes();
    writeOut(QString::fromUtf8(checkResultToJson(result)) + QLatin1Char('\n'));
    return ExitOk;
}

QStringList checkWorkerArguments(const QString &checkName, qint64 timeoutMs, const QString &library)
{
    return {QStringLiteral("check"), QStringLiteral("--worker"), checkName,
            QStringLiteral("--timeout"), QString::number(timeoutMs / 1000.0, 'f', 3),
            QStringLiteral("--"), library};
}

CheckResult checkWorkerResult(QProcess &process)
{
    bool ok = false;
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        const CheckResult result = checkResultFromJson(process.readAllStandardOutput().trimmed(), &ok);
        if (ok)
            return result;
    }
    // The checking code itself broke: say so rather than blame the module.
    return CheckResult::failed(QStringLiteral("the check's own process ended without a result (%1)")
                                   .arg(process.exitStatus() == QProcess::CrashExit
                                            ? QStringLiteral("crashed")
                                            : QStringLiteral("exit status %1").arg(process.exitCode())));
}
