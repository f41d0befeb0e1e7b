// Reading and writing a settings file on Linux: what stat() says of the
// file decides, so that a FIFO or a device is refused before it is opened.
#include "IniFile.h"
#include "IniFileReplace.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statPath(const QString &path, struct stat &info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Root passes access() for any file, so a mode without any write bit also
// counts as read-only: the bench then behaves the same for every user.
bool isWritable(const QString &path, const struct stat &info)
{
    const bool anyWriteBit = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return anyWriteBit && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool hasAnyReadBit(const struct stat &info)
{
    return (info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
}

// The file a save replaces: path itself, or the end of the chain of
// symbolic links that starts there, so that a link to a settings file kept
// elsewhere stays a link. Nothing when the chain does not end.
std::optional<QString> saveTarget(const QString &path)
{
    QFileInfo target(path);
    for (int depth = 0; target.isSymLink(); ++depth) {
        if (depth == 40) // the kernel's own limit
            return std::nullopt;
        target.setFile(target.symLinkTarget());
    }
    return target.filePath();
}

} // namespace

bool readIniFile(const QString &path, IniFile &ini, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return setIniFileError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
    if (S_ISDIR(info.st_mode))
        return setIniFileError(error, QStringLiteral("Cannot read %1: it is a folder").arg(path));
    // A FIFO would wait for a writer and a device may never end; opening
    // either can have effects of its own, so neither is even opened.
    if (!S_ISREG(info.st_mode))
        return setIniFileError(error, QStringLiteral("Cannot read %1: not a regular file").arg(path));
    if (!hasAnyReadBit(info))
        return setIniFileError(error, QStringLiteral("Cannot read %1: no read permission").arg(path));

    // Non-blocking, in case a FIFO took the file's place since the check;
    // what was opened is checked again below.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return setIniFileError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    if (::fstat(fd, &info) != 0)
        return setIniFileError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
    if (!S_ISREG(info.st_mode))
        return setIniFileError(error, QStringLiteral("Cannot read %1: not a regular file").arg(path));
    if (info.st_size > kMaxIniFileSize)
        return setIniFileError(error, QStringLiteral("Cannot read %1: larger than %2 bytes").arg(path).arg(kMaxIniFileSize));

    // The file may grow while it is read; one byte past the limit is enough
    // to know it is too large.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxIniFileSize)
                return setIniFileError(error, QStringLiteral("Cannot read %1: larger than %2 bytes").arg(path).arg(kMaxIniFileSize));
            bytes.resize(std::min<qsizetype>(bytes.size() + 64 * 1024, kMaxIniFileSize + 1));
        }
        const ssize_t count = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return setIniFileError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);

    ini = IniFile::parse(bytes);
    return true;
}

bool writeIniFileAtomically(const QString &path, const IniFile &ini, QString *error)
{
    const std::optional<QString> target = saveTarget(path);
    if (!target)
        return setIniFileError(error, QStringLiteral("Cannot write %1: too many symbolic links").arg(path));

    // QSaveFile would report most of these too, but only after creating its
    // temporary file, and root would get past the permission bits.
    const QString folder = QFileInfo(*target).absolutePath();
    struct stat folderInfo;
    if (!statPath(folder, folderInfo))
        return setIniFileError(error, QStringLiteral("Cannot write %1: folder %2: %3").arg(path, folder, qt_error_string(errno)));
    if (!S_ISDIR(folderInfo.st_mode))
        return setIniFileError(error, QStringLiteral("Cannot write %1: %2 is not a folder").arg(path, folder));
    if (!isWritable(folder, folderInfo))
        return setIniFileError(error, QStringLiteral("Cannot write %1: folder %2 is not writable").arg(path, folder));

    // The rename would put a regular file in place of a FIFO or a device
    // node; whatever that is, it is not this program's to replace.
    struct stat fileInfo;
    if (::lstat(QFile::encodeName(*target).constData(), &fileInfo) == 0) {
        if (S_ISDIR(fileInfo.st_mode))
            return setIniFileError(error, QStringLiteral("Cannot write %1: it is a folder").arg(path));
        if (!S_ISREG(fileInfo.st_mode))
            return setIniFileError(error, QStringLiteral("Cannot write %1: %2 is not a regular file").arg(path, *target));
        if (!isWritable(*target, fileInfo))
            return setIniFileError(error, QStringLiteral("Cannot write %1: the file is read-only").arg(path));
    } else if (errno != ENOENT) {
        return setIniFileError(error, QStringLiteral("Cannot write %1: %2").arg(path, qt_error_string(errno)));
    }

    return replaceIniFile(*target, path, ini, error);
}

bool iniFileFolderWritable(const QString &path)
{
    const std::optional<QString> target = saveTarget(path);
    if (!target)
        return false;
    const QString folder = QFileInfo(*target).absolutePath();
    struct stat folderInfo;
    return statPath(folder, folderInfo) && S_ISDIR(folderInfo.st_mode) && isWritable(folder, folderInfo);
}
