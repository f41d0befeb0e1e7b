/*
 * Builds the command that starts an item host. A Linux host is this program or a configured
 * replacement, optionally run through a wrapper, while both Windows kinds take their command from
 * windowsHostCommand. Library paths, start allowance and DLL folders follow the same split between
 * Linux and Windows kinds.
 */
#include "HostCommand.h"

// Linux: this program as the Linux host, Windows hosts under Wine.

#include "WineHost.h"

#include <QCoreApplication>

namespace {

HostCommand linuxHost(const HostOptions &options)
{
    HostCommand command;
    command.program = options.linuxHostProgram.isEmpty() ? QCoreApplication::applicationFilePath()
                                                         : options.linuxHostProgram;
    command.arguments = {QLatin1String(kItemHostOption), QLatin1String(kHeartbeatOption),
                         QString::number(options.heartbeatIntervalMs)};
    if (options.prepareFirstWindow)
        command.arguments << QLatin1String(kPrepareWindowOption);
    if (!options.linuxHostWrapper.isEmpty()) {
        // The wrapper's first word becomes the program and the host moves behind the wrapper's own
        // arguments: wrapper {w, -q} with program p runs w -q p, then the host's options. This
        // line must come before program is overwritten, because it still reads the old value.
        command.arguments = options.linuxHostWrapper.mid(1) + QStringList{command.program} + command.arguments;
        command.program = options.linuxHostWrapper.constFirst();
    }
    return command;
}

} // namespace

std::optional<HostCommand> hostCommand(HostKind kind, const HostOptions &options, HostStartProblem *whyNot)
{
    // A value outside the three kinds falls out of the switch and is reported as unknown through
    // whyNot, which must therefore not be null.
    switch (kind) {
    case HostKind::Linux:
        return linuxHost(options);
    case HostKind::Windows32:
    case HostKind::Windows64: {
        std::optional<WineHostCommand> wine = windowsHostCommand(kind, options.heartbeatIntervalMs, whyNot);
        if (!wine)
            return std::nullopt;
        if (options.prepareFirstWindow)
            wine->arguments << QLatin1String(kPrepareWindowOption);
        return HostCommand{wine->program, wine->arguments, wine->environment};
    }
    }
    *whyNot = HostStartProblem(HostStartProblem::Kind::UnknownHostKind);
    return std::nullopt;
}

QString libraryPathForHost(HostKind kind, const QString &path)
{
    // A Windows host names files by their Wine path.
    return kind == HostKind::Linux ? path : windowsPathOf(path);
}

qint64 hostStartAllowanceMs(HostKind kind)
{
    return kind == HostKind::Linux ? 0 : HostOptions::kWineStartAllowanceMs;
}

QStringList systemDllFolders(HostKind kind)
{
    if (kind == HostKind::Linux)
        return {};
    // A 64-bit prefix: its 32-bit DLLs are in syswow64.
    const QString windows = winePrefixPath() + QStringLiteral("/drive_c/windows");
    return {windows + (kind == HostKind::Windows32 ? QStringLiteral("/syswow64") : QStringLiteral("/system32")),
            windows};
}
