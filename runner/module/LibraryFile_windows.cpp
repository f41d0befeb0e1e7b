/*
 * Sorts a path into missing, folder, regular or other, opens only regular files for the callers
 * that parse them, and gives a file an identity that does not depend on its path. openLibraryFile
 * answers through two outputs: kind is set on every call, error only when a regular file fails to
 * open, so a caller looks at kind first.
 */
#include "LibraryFile.h"

// Windows: no kernel file systems, pipes or devices are named by a
// library's path; a reparse point counts as what it leads to.

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace {

HANDLE openForReading(const QString &path, DWORD flags)
{
    return CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

} // namespace

FileKind fileKindOf(const QString &path)
{
    if (path.isEmpty())
        return FileKind::Missing;
    const QFileInfo info(path);
    if (!info.exists())
        return FileKind::Missing;
    if (info.isDir())
        return FileKind::Folder;
    return info.isFile() ? FileKind::Regular : FileKind::Other;
}

bool openLibraryFile(QFile &file, const QString &path, FileKind *kind, QString *error)
{
    *kind = fileKindOf(path);
    if (*kind != FileKind::Regular)
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool isKernelFolder(const QString &)
{
    return false;
}

std::optional<FileIdentity> fileIdentityOf(const QString &path)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders too; without it a folder would have
    // no identity.
    const HANDLE handle = openForReading(path, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    // A file index is unique only within its volume, hence the serial number. The high half is
    // widened before the shift, or its bits would be lost.
    return FileIdentity{information.dwVolumeSerialNumber,
                        (quint64(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}
