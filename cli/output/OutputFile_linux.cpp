/*
 * Writes output files in two ways. writeOutputFile takes a path from the caller: regular or new
 * files are replaced through QSaveFile, while FIFOs, devices and descriptor names go to
 * writeThrough, which waits a bounded time for a reader. OutputFolder holds a descriptor of its
 * folder and does its work relative to it, putting each file in place by renaming a finished
 * temporary one. Both ways consult the list that keepFromOutputs fills, so the module has to be
 * registered before any output is written.
 */
#include "OutputFile.h"

// Linux: through descriptors, a report folder held open while it is written.

#include "OutputNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a FIFO is tried again while it has no reader.
constexpr int kReaderPollMs = 50;

// glibc's English words, whatever the locale: the command line speaks English.
QString systemError(int error)
{
    // The result is null for a number glibc does not know, hence the fallback with the bare
    // number.
    const char *description = strerrordesc_np(error);
    return description ? QString::fromUtf8(description) : QStringLiteral("error %1").arg(error);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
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
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("a regular file");
}

// The files no output may be, by device and inode, so that every name
// and link of them counts.
struct KeptFiles {
    std::mutex mutex;
    std::vector<std::pair<dev_t, ino_t>> files;

    // Takes the lock itself, so it must not be called with mutex already held. The status decides
    // what is compared: from stat() it is a link's target, from a no-follow call the link itself.
    bool holds(const struct stat &status)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto &[device, inode] : files) {
            if (status.st_dev == device && status.st_ino == inode)
                return true;
        }
        return false;
    }
};

KeptFiles &keptFiles()
{
    static KeptFiles kept;
    return kept;
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N name a descriptor this
// process already has: renaming a file over them would detach the
// caller's redirection.
bool namesADescriptor(const QString &path)
{
    static const QRegularExpression descriptor(
        QStringLiteral("^(/dev/(stdout|stderr|fd/\\d+)|/proc/[^/]+/fd/\\d+)$"));
    // The path is made absolute and tidied as text, but links are not resolved: /dev/stdout is
    // itself a link, and resolving it would lose the name looked for here.
    return descriptor.match(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).hasMatch();
}

// At most three significant digits: 30000 gives "30", 1500 gives "1.5".
QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 3);
}

// Opens a file that is written through. A FIFO without a reader cannot be
// opened without blocking: it is tried again until the wait is over.
int openThrough(const QString &path, QString *error)
{
    const int waitMs = outputReaderWaitMs();
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // Appending keeps what a redirection of standard output already holds.
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0)
            return fd;
        if (errno == EINTR)
            continue;
        // ENXIO is what a non-blocking open for writing gives while a FIFO has no reader; only
        // that is worth trying again. Any other error is final.
        if (errno != ENXIO) {
            *error = systemError(errno);
            return -1;
        }
        // Tested after the attempt, so even a wait of 0 tries the open once.
        if (clock.elapsed() >= waitMs) {
            *error = QStringLiteral("nobody opened the FIFO to read it within %1 s").arg(seconds(waitMs));
            return -1;
        }
        QThread::msleep(kReaderPollMs);
    }
}

// Writes to something that already exists, without replacing it. The descriptor stays non-blocking
// after openThrough, so a full pipe shows as EAGAIN and the waiting is done in poll(). Empty bytes
// still open the file, so a FIFO needs its reader even then.
bool writeThrough(const QString &path, const QByteArray &bytes, QString *error)
{
    const int fd = openThrough(path, error);
    if (fd < 0)
        return false;
    // This bounds each stall, not the whole write: a slow reader that keeps taking something is
    // never given up.
    const int waitMs = outputReaderWaitMs();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0) {
            // A pipe may take only part of the bytes; the next round goes on from there.
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A reader that takes nothing for the whole wait is given up.
            pollfd writable{fd, POLLOUT, 0};
            int ready = 0;
            while ((ready = ::poll(&writable, 1, waitMs)) < 0 && errno == EINTR) {
            }
            if (ready > 0)
                continue;
            *error = QStringLiteral("its reader took nothing for %1 s").arg(seconds(waitMs));
            ::close(fd);
            return false;
        }
        *error = systemError(n < 0 ? errno : EIO);
        ::close(fd);
        return false;
    }
    // On Linux the descriptor is gone even when close() is interrupted, so EINTR is no failure,
    // and closing again could hit a descriptor opened meanwhile.
    if (::close(fd) != 0 && errno != EINTR) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

// Leaves the cause of a failure in errno, so the caller has to save it before its next system
// call.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; without this an old value would be reported.
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace

// The file has to exist by now: a path that cannot be looked up is passed over without a word.
// stat() follows links, so the target is what gets recorded.
void keepFromOutputs(const QString &path)
{
    struct stat status {};
    if (path.isEmpty() || ::stat(encoded(path).constData(), &status) != 0)
        return;
    KeptFiles &kept = keptFiles();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    kept.files.emplace_back(status.st_dev, status.st_ino);
}

QString outputFileProblem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("an empty file name");
    if (path.contains(QChar(0)))
        return QStringLiteral("the file name holds a NUL character");
    struct stat status {};
    // stat() follows links, so a link to a folder or to the module is refused like the thing
    // itself.
    if (::stat(encoded(path).constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return QStringLiteral("%1 is a folder").arg(path);
        if (S_ISBLK(status.st_mode))
            return QStringLiteral("%1 is a block device; no output is written onto a disk").arg(path);
        if (keptFiles().holds(status))
            return QStringLiteral("%1 is the module under test; no output is written over it").arg(path);
        return QString();
    }
    // Only the folder's existence is checked; missing permission to write in it shows up at the
    // write.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("no folder for %1").arg(path);
    return QString();
}

bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // The same check the command line can make beforehand, made again because the path may have
    // changed since.
    const QString problem = outputFileProblem(path);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    struct stat status {};
    const bool exists = ::stat(encoded(path).constData(), &status) == 0;
    // With standard output redirected to a file, /dev/stdout looks like a regular file to stat();
    // the name check sends it to writeThrough, which appends to that file.
    if (exists && (!S_ISREG(status.st_mode) || namesADescriptor(path)))
        return writeThrough(path, bytes, error);
    // A symbolic link to a regular file: QSaveFile replaces its target.
    QSaveFile file(path);
    // The file takes its place only at commit(). When an earlier step fails, commit() is skipped
    // and what had the name stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// Takes over fd, which must be open: the caller must not close it. Copies share it through fd_,
// and the deleter closes it once, with the last of them.
OutputFolder::OutputFolder(const QString &path, int fd)
    : path_(path)
    , fd_(new int(fd), [](int *descriptor) {
        ::close(*descriptor);
        delete descriptor;
    })
{
}

std::optional<OutputFolder> OutputFolder::open(const QString &path, QString *error)
{
    if (path.isEmpty() || path.contains(QChar(0))) {
        *error = QStringLiteral("no folder name");
        return std::nullopt;
    }
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("cannot make the folder %1").arg(path);
        return std::nullopt;
    }
    // No O_NOFOLLOW here, unlike in subfolder(): the caller chose this path, so a link in it is
    // followed.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, systemError(errno));
        return std::nullopt;
    }
    return OutputFolder(path, fd);
}

std::optional<OutputFolder> OutputFolder::makePrivate(const QString &prefix, QString *error)
{
    if (!isPlainOutputName(prefix)) {
        *error = QStringLiteral("'%1' is no name of a folder").arg(prefix);
        return std::nullopt;
    }
    // mkdtemp() overwrites the six X in place, so name has to be a writable buffer and holds the
    // real path afterwards.
    QByteArray name = encoded(QDir(QDir::tempPath()).filePath(prefix)) + "XXXXXX";
    if (!::mkdtemp(name.data())) {
        *error = QStringLiteral("cannot make a folder in %1: %2").arg(QDir::tempPath(), systemError(errno));
        return std::nullopt;
    }
    // Should a link have taken the new folder's place, O_NOFOLLOW makes the open fail.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(name), systemError(errno));
        return std::nullopt;
    }
    return OutputFolder(QFile::decodeName(name), fd);
}

std::optional<OutputFolder> OutputFolder::subfolder(const QString &name, QString *error) const
{
    if (!isPlainOutputName(name)) {
        *error = QStringLiteral("'%1' is no name of a folder in %2").arg(name, path_);
        return std::nullopt;
    }
    const QByteArray entry = encoded(name);
    // EEXIST is let through: a folder from an earlier run is used again, and the open below turns
    // away anything that is no folder.
    if (::mkdirat(*fd_, entry.constData(), 0777) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot make the folder %1: %2").arg(filePath(name), systemError(errno));
        return std::nullopt;
    }
    const int fd = ::openat(*fd_, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat status {};
        // Looks at the entry itself, not at a link's target, so that the message can say what
        // stands in the way.
        const bool seen = ::fstatat(*fd_, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        *error = seen && !S_ISDIR(status.st_mode)
            ? QStringLiteral("%1 is %2, not a folder; nothing is written through it")
                  .arg(filePath(name), kindOf(status.st_mode))
            : QStringLiteral("%1: %2").arg(filePath(name), systemError(errno));
        return std::nullopt;
    }
    return OutputFolder(filePath(name), fd);
}

bool OutputFolder::write(const QString &name, const QByteArray &bytes, QString *error) const
{
    if (!isPlainOutputName(name)) {
        *error = QStringLiteral("'%1' is no name of a file in %2").arg(name, path_);
        return false;
    }
    const QByteArray entry = encoded(name);
    struct stat status {};
    // A failed lookup mostly means that the name is free; any real trouble with the folder comes
    // up when the temporary file is made.
    if (::fstatat(*fd_, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode)) {
            *error = QStringLiteral("%1 is a folder").arg(filePath(name));
            return false;
        }
        // A link to the module is no regular file here and passes: the rename replaces the link
        // and leaves the module alone.
        if (S_ISREG(status.st_mode) && keptFiles().holds(status)) {
            *error = QStringLiteral("%1 is the module under test; no output is written over it").arg(filePath(name));
            return false;
        }
    }
    // Made anew beside its place, then put there: what had the name is
    // replaced, whatever it was, and a reader never sees half of it.
    QByteArray temporary;
    int fd = -1;
    // O_EXCL refuses a name already in use, and only then is another random one tried. For
    // run.html the name may be ".run.html.1z141z3.tmp".
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = "." + entry + "." + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::openat(*fd_, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = QStringLiteral("cannot make a file in %1: %2").arg(path_, systemError(errno));
        return false;
    }
    const bool written = writeAll(fd, bytes);
    // Saved at once, because close() may overwrite errno; the message below picks the error of the
    // step that failed.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    if (!written || !closed) {
        *error = QStringLiteral("%1: %2").arg(filePath(name), systemError(written ? errno : writeError));
        ::unlinkat(*fd_, temporary.constData(), 0);
        return false;
    }
    // Both names lie in the same open folder, so the rename is one atomic step, and a link under
    // the name is replaced, not followed.
    if (::renameat(*fd_, temporary.constData(), *fd_, entry.constData()) != 0) {
        *error = QStringLiteral("%1: %2").arg(filePath(name), systemError(errno));
        ::unlinkat(*fd_, temporary.constData(), 0);
        return false;
    }
    return true;
}
