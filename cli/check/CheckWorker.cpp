#include "CheckWorker.h"

#include "Cancellation.h"
#include "CheckResultJson.h"
#include "ExitCodes.h"
#include "ModuleFormat.h"
#include "ConsoleOutput.h"
#include "checks/CheckHost.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <string>

namespace {

void runOneCheck(const CheckDefinition &check, CheckContext context)
{
    context.sharesHost = !check.freshHosts;
    if (!context.sharesHost)
        endKeptHost();
    const int failuresBefore = hostFailuresTaken();
    CheckResult result = check.run(context);
    result.notes << takeCrashNotes();
    // A failure that came with a crash or hang of a host is an error of
    // the run rather than a finding about the contract.
    result.hostFailed = result.status == CheckStatus::Failed && hostFailuresTaken() > failuresBefore;
    result.leftovers = endLeftoverProcesses();
    // The check's hosts are gone: their pipes closed before the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    writeOut(QString::fromUtf8(checkResultToJson(result)) + QLatin1Char('\n'));
}

constexpr QByteArrayView kLibraryLinePrefix = "library ";

// The next line of standard input; empty when it ended.
QByteArray nextInputLine()
{
    QByteArray line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line += char(c);
    return line;
}

// Points context at another library, after its one kept host is ended: a
// host is never shared between modules. False, said on standard error,
// when the library cannot be checked at all, as a worker started for it
// would say.
bool switchLibrary(CheckContext &context, const QString &library)
{
    endKeptHost();
    context.libraryPath = library;
    QString reason;
    const std::optional<HostKind> kind = hostKindOfFile(library, &reason);
    if (!kind) {
        printCheckError(QStringLiteral("%1: %2").arg(library, reason));
        return false;
    }
    context.hostKind = *kind;
    return true;
}

} // namespace

int runCheckWorker(const CheckDefinition &check, const CheckContext &context, bool moreFromInput)
{
    // What the module starts comes back here once its host is gone.
    adoptOrphans();
    const bool traced = !context.traceLabel.isEmpty();
    runOneCheck(check, context);
    // Stopped: the check that asked for this one says why, not the result.
    if (const int signal = Cancellation::signalNumber()) {
        endKeptHost();
        return Cancellation::exitStatusFor(signal);
    }
    if (!moreFromInput) {
        endKeptHost();
        return ExitOk;
    }
    CheckContext nextContext = context;
    for (QByteArray line = nextInputLine(); !line.trimmed().isEmpty() && !Cancellation::isRequested();
         line = nextInputLine()) {
        if (line.startsWith(kLibraryLinePrefix)) {
            const QString library = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(kLibraryLinePrefix.size())));
            if (!switchLibrary(nextContext, library)) {
                endKeptHost();
                return ExitNotLoadable;
            }
            continue;
        }
        const QString name = QString::fromUtf8(line).trimmed();
        const CheckDefinition *next = findCheck(name);
        if (!next) {
            printCheckError(QStringLiteral("unknown check '%1'").arg(name));
            endKeptHost();
            return ExitUsage;
        }
        if (traced)
            nextContext.traceLabel = name;
        runOneCheck(*next, nextContext);
    }
    endKeptHost();
    if (const int signal = Cancellation::signalNumber())
        return Cancellation::exitStatusFor(signal);
    return ExitOk;
}

QStringList checkWorkerArguments(const QString &checkName, qint64 timeoutMs, const QString &library,
                                 const QStringList &workerOptions)
{
    return QStringList{QStringLiteral("check"),   QStringLiteral("--worker"),
                       checkName,
                       QStringLiteral("--timeout"),
                       QString::number(timeoutMs / 1000.0, 'f', 3),
                       QStringLiteral("--more-on-input")}
        + workerOptions + QStringList{QStringLiteral("--"), library};
}

QStringList checkWorkerOptions(const CheckOptions &options)
{
    QStringList arguments{QStringLiteral("--seed"), QString::number(options.seed.value_or(0))};
    if (options.randomInputs >= 0)
        arguments << QStringLiteral("--inputs") << QString::number(options.randomInputs);
    if (!options.reportDir.isEmpty())
        arguments << QStringLiteral("--pictures") << QStringLiteral("--report")
                  << QFileInfo(options.reportDir).absoluteFilePath();
    if (options.verbose)
        arguments << QStringLiteral("--verbose");
    return arguments;
}

QByteArray checkWorkerLibraryLine(const QString &library)
{
    return kLibraryLinePrefix.toByteArray() + library.toUtf8().toPercentEncoding("/") + '\n';
}

CheckResult checkWorkerResult(const QByteArray &line)
{
    bool ok = false;
    CheckResult result = checkResultFromJson(line.trimmed(), &ok);
    if (ok)
        return result;
    result = CheckResult::failed(QStringLiteral("the check's own process gave a result that cannot be read"));
    result.hostFailed = true;
    return result;
}

CheckResult checkWorkerEnded(const QProcess &process)
{
    // The checking code itself broke: say so rather than blame the module.
    CheckResult result = CheckResult::failed(QStringLiteral("the check's own process ended without a result (%1)")
                                                 .arg(process.exitStatus() == QProcess::CrashExit
                                                          ? QStringLiteral("crashed")
                                                          : QStringLiteral("exit status %1").arg(process.exitCode())));
    result.hostFailed = true;
    return result;
}
