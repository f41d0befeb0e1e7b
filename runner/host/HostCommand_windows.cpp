/*
 * Builds the command line that starts an item host, and supplies the path form, start allowance
 * and DLL search folders that go with it. hostCommand() tries the folders from hostFolders() in
 * order, and the first regular file with the right name wins. When none matches, the caller gets
 * the file name and the folders tried through whyNot. Nothing is kept between calls.
 */
#include "HostCommand.h"

// Windows: the Windows hosts run directly, found beside this program.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace {

// $ITEMBENCH_WINDOWS_HOST_DIR, then this program's folder and its
// windows_host/ (a build tree).
QStringList hostFolders()
{
    QStringList folders;
    const QString chosen = qEnvironmentVariable("ITEMBENCH_WINDOWS_HOST_DIR");
    // An empty entry would make the candidate "/" plus the file name, at the root of the current
    // drive.
    if (!chosen.isEmpty())
        folders << chosen;
    const QString here = QCoreApplication::applicationDirPath();
    folders << here << here + QStringLiteral("/windows_host");
    return folders;
}

} // namespace

std::optional<HostCommand> hostCommand(HostKind kind, const HostOptions &options, HostStartProblem *whyNot)
{
    // windowsHostFileName() takes only a bool, so another kind would silently get the 64-bit name.
    if (kind != HostKind::Windows32 && kind != HostKind::Windows64) {
        *whyNot = HostStartProblem(HostStartProblem::Kind::UnknownHostKind);
        return std::nullopt;
    }
    const QString name = windowsHostFileName(kind == HostKind::Windows32);
    const QStringList folders = hostFolders();
    for (const QString &folder : folders) {
        const QFileInfo candidate(folder + QLatin1Char('/') + name);
        if (!candidate.isFile())
            continue;
        HostCommand command;
        command.program = candidate.absoluteFilePath();
        command.arguments = {QLatin1String(kHeartbeatOption), QString::number(options.heartbeatIntervalMs)};
        if (options.prepareFirstWindow)
            command.arguments << QLatin1String(kPrepareWindowOption);
        return command;
    }
    *whyNot = HostStartProblem(HostStartProblem::Kind::NoHostProgram, name);
    whyNot->output = folders.join(QLatin1Char('\n'));
    return std::nullopt;
}

QString libraryPathForHost(HostKind, const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// ItemHostSession adds this to a positive startTimeoutMs, so zero leaves that limit as given.
qint64 hostStartAllowanceMs(HostKind)
{
    return 0;
}

QStringList systemDllFolders(HostKind kind)
{
    wchar_t folder[MAX_PATH];
    QStringList folders;
    const UINT system = kind == HostKind::Windows32 ? GetSystemWow64DirectoryW(folder, MAX_PATH)
                                                    : GetSystemDirectoryW(folder, MAX_PATH);
    // These calls return the length on success, the size needed when the buffer is too small, and
    // 0 on failure; only the first leaves a usable path.
    if (system > 0 && system < MAX_PATH)
        folders << QString::fromWCharArray(folder, int(system));
    const UINT windows = GetWindowsDirectoryW(folder, MAX_PATH);
    if (windows > 0 && windows < MAX_PATH)
        folders << QString::fromWCharArray(folder, int(windows));
    folders << qEnvironmentVariable("PATH").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return folders;
}
