/*
 * Builds the command line for an item host. Only the Linux kind can be started; for the others the
 * caller gets nullopt and a reason in whyNot, which must point to a string and is left untouched
 * on success.
 */
#include "HostCommand.h"

#include <QCoreApplication>

namespace {

HostCommand linuxHost(const HostOptions &options)
{
    HostCommand command;
    // Without a configured program the running executable starts itself again, and the first
    // option switches it to the host role.
    command.program = options.linuxHostProgram.isEmpty() ? QCoreApplication::applicationFilePath()
                                                         : options.linuxHostProgram;
    command.arguments = {QLatin1String(kItemHostOption), QLatin1String(kHeartbeatOption),
                         QString::number(options.heartbeatIntervalMs)};
    return command;
}

} // namespace

std::optional<HostCommand> hostCommand(HostKind kind, const HostOptions &options, QString *whyNot)
{
    switch (kind) {
    case HostKind::Linux:
        return linuxHost(options);
    case HostKind::Windows32:
        *whyNot = QStringLiteral("нет хоста для 32-разрядных библиотек Windows");
        return std::nullopt;
    case HostKind::Windows64:
        *whyNot = QStringLiteral("нет хоста для 64-разрядных библиотек Windows");
        return std::nullopt;
    }
    *whyNot = QStringLiteral("неизвестный вид хоста");
    return std::nullopt;
}
