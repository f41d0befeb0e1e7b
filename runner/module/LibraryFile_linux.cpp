#include "LibraryFile.h"

// Linux: the kernel says what a path is and which file system holds it.

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// File systems whose files are the kernel's: their sizes say nothing and
// a read may block (/proc/kmsg) or change the system.
bool isKernelFileSystem(const struct statfs &system)
{
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0x9fa0UL:     // proc
    case 0x62656572UL: // sysfs
    case 0x1cd1UL:     // devpts
    case 0x64626720UL: // debugfs
    case 0x74726163UL: // tracefs
    case 0x73636673UL: // securityfs
    case 0x27e0ebUL:   // cgroup
    case 0x63677270UL: // cgroup2
    case 0xcafe4a11UL: // bpf
    case 0x6165676cUL: // pstore
    case 0xde5e81e4UL: // efivarfs
    case 0x62656570UL: // configfs
    case 0x65735543UL: // fusectl
        return true;
    default:
        return false;
    }
}

FileKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode))
        return FileKind::CharacterDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

bool underFolder(const QString &path, const char *folder)
{
    const QLatin1String name(folder);
    return path == name || (path.startsWith(name) && path.at(name.size()) == u'/');
}

} // namespace

FileKind fileKindOf(const QString &path)
{
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return FileKind::Missing;
    const FileKind kind = kindOfMode(status.st_mode);
    struct statfs system {};
    if (kind == FileKind::Regular && ::statfs(QFile::encodeName(path).constData(), &system) == 0
        && isKernelFileSystem(system))
        return FileKind::KernelFile;
    return kind;
}

bool openLibraryFile(QFile &file, const QString &path, FileKind *kind, QString *error)
{
    *kind = fileKindOf(path);
    if (*kind != FileKind::Regular)
        return false;
    // Without waiting, in case the path changed into a pipe meanwhile;
    // what was opened is looked at again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status {};
    struct statfs system {};
    if (::fstat(fd, &status) != 0 || ::fstatfs(fd, &system) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    *kind = kindOfMode(status.st_mode);
    if (*kind == FileKind::Regular && isKernelFileSystem(system))
        *kind = FileKind::KernelFile;
    if (*kind != FileKind::Regular || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (*kind == FileKind::Regular)
            *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

bool isKernelFolder(const QString &canonicalPath)
{
    if (underFolder(canonicalPath, "/proc") || underFolder(canonicalPath, "/sys") || underFolder(canonicalPath, "/dev"))
        return true;
    struct statfs system {};
    return ::statfs(QFile::encodeName(canonicalPath).constData(), &system) == 0 && isKernelFileSystem(system);
}

std::optional<FileIdentity> fileIdentityOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}
