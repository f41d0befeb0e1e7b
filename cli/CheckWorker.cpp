#include "CheckWorker.h"

#include "CheckReport.h"
#include "ExitCodes.h"
#include "Output.h"
#include "checks/CheckHost.h"

#include <QProcess>

int runCheckWorker(const CheckDefinition &check, const CheckContext &context)
{
    // What the module starts comes back here once its host is gone.
    adoptOrphans();
    const int failuresBefore = hostFailuresTaken();
    CheckResult result = check.run(context);
    result.notes << takeCrashNotes();
    // A failure that came with a crash or hang of a host is an error of
    // the run rather than a finding about the contract.
    result.hostFailed = result.status == CheckStatus::Failed && hostFailuresTaken() > failuresBefore;
    result.leftovers = endLeftoverProcesses();
    writeOut(QString::fromUtf8(checkResultToJson(result)) + QLatin1Char('\n'));
    return ExitOk;
}

QStringList checkWorkerArguments(const QString &checkName, qint64 timeoutMs, const QString &library,
                                 const QStringList &workerOptions)
{
    return QStringList{QStringLiteral("check"), QStringLiteral("--worker"), checkName, QStringLiteral("--timeout"),
                       QString::number(timeoutMs / 1000.0, 'f', 3)}
        + workerOptions + QStringList{QStringLiteral("--"), library};
}

QStringList checkWorkerOptions(const CheckOptions &options)
{
    QStringList arguments{QStringLiteral("--seed"), QString::number(options.seed.value_or(0))};
    if (options.randomInputs >= 0)
        arguments << QStringLiteral("--inputs") << QString::number(options.randomInputs);
    return arguments;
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
    CheckResult result = CheckResult::failed(QStringLiteral("the check's own process ended without a result (%1)")
                                                 .arg(process.exitStatus() == QProcess::CrashExit
                                                          ? QStringLiteral("crashed")
                                                          : QStringLiteral("exit status %1").arg(process.exitCode())));
    result.hostFailed = true;
    return result;
}
