/*
 * Writes a report's bytes to a path in one of two ways, chosen by what is there. writeOutputFile
 * first asks outputFileProblem, then either replaces a regular file through QSaveFile or hands
 * devices, pipes and descriptor paths to writeThrough. Callers can ask outputFileProblem on its
 * own beforehand; it changes nothing on disk.
 */
#include "OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// glibc's English words, whatever the locale: the command line speaks English.
QString systemError(int error)
{
    // Null for a number glibc does not know, which is then shown as a number.
    const char *description = strerrordesc_np(error);
    return description ? QString::fromUtf8(description) : QStringLiteral("error %1").arg(error);
}

// What a file that is no regular file is, for a message.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a regular file");
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N name a descriptor this
// process already has: renaming a file over them would detach the
// caller's redirection.
bool namesADescriptor(const QString &path)
{
    // The path is made absolute and tidied as text only. Links are not resolved, which would turn
    // /dev/stdout into its target and lose the match.
    static const QRegularExpression descriptor(
        QStringLiteral("^(/dev/(stdout|stderr|fd/\\d+)|/proc/[^/]+/fd/\\d+)$"));
    return descriptor.match(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).hasMatch();
}

// The file is not created if it has gone meanwhile, and opening a FIFO waits until something reads
// from it.
bool writeThrough(const QString &path, const QByteArray &bytes, QString *error)
{
    // Appending keeps what a redirection of standard output already holds.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    qsizetype written = 0;
    // A pipe or terminal may take fewer bytes than offered: if 4 of 10 are taken, the next write
    // starts at byte 4.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as an input/output error; otherwise the loop could go
        // on forever.
        if (n <= 0) {
            *error = systemError(n < 0 ? errno : EIO);
            ::close(fd);
            return false;
        }
        written += n;
    }
    // On Linux the descriptor is gone even when close was interrupted, so that is neither repeated
    // nor counted as a failure.
    if (::close(fd) != 0 && errno != EINTR) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

} // namespace

QString outputFileProblem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("an empty file name");
    if (path.contains(QChar(0)))
        return QStringLiteral("the file name holds a NUL character");
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return QStringLiteral("%1 is a folder").arg(path);
        return QString();
    }
    // Asks only whether the folder exists; missing write permission shows when the file is
    // written.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("no folder for %1").arg(path);
    return QString();
}

bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString problem = outputFileProblem(path);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    struct stat status {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &status) == 0;
    // With standard output redirected to a file, /dev/stdout is a regular file to stat, so the
    // name has to be looked at as well.
    if (exists && (!S_ISREG(status.st_mode) || namesADescriptor(path))) {
        if (S_ISBLK(status.st_mode)) {
            *error = QStringLiteral("%1 is %2; a report is not written onto a disk").arg(path, kindOf(status.st_mode));
            return false;
        }
        return writeThrough(path, bytes, error);
    }
    // A symbolic link to a regular file: QSaveFile replaces its target.
    QSaveFile file(path);
    // The chain stops at the first failure. Without a commit, a file that was there before stays
    // as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
