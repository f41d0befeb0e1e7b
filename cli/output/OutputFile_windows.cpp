/*
 * Writes blocks of bytes to disk, either replacing a file in one move or passing them on to a
 * device. writeOutputFile has outputFileProblem judge the path first, then namesADevice decides
 * between writeThrough and saveWhole. Files that must survive sit in one process-wide list guarded
 * by a mutex; keepFromOutputs fills it, so it has to run before the writes it is meant to stop.
 * OutputFolder applies the same rules to plain names inside one folder and goes straight to
 * saveWhole. A failure puts its text in *error, which is written without a null test, so callers
 * must pass a valid pointer.
 */
#include "OutputFile.h"

// Windows: a file is written whole beside its place and moved over it
// (QSaveFile: MoveFileEx with MOVEFILE_REPLACE_EXISTING); a device name
// (NUL, CON) or a named pipe is written through.

#include "OutputNames.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>

namespace {

// The files no output may be, by their canonical paths, compared as
// Windows compares names.
struct KeptFiles {
    QMutex mutex;
    QStringList files;

    // Paths are compared in canonical form, so a relative spelling or a link to a kept file
    // matches too. A path that does not exist has an empty canonical form and is never held. The
    // disk lookup is done before the lock is taken.
    bool holds(const QString &path)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QMutexLocker lock(&mutex);
        return !canonical.isEmpty() && files.contains(canonical, Qt::CaseInsensitive);
    }
};

// One list for the whole process, made on first use; C++ makes that first construction
// thread-safe, and the mutex covers the list afterwards.
KeptFiles &keptFiles()
{
    static KeptFiles kept;
    return kept;
}

// \\.\pipe\name, \\.\NUL, NUL, CON, NUL.txt: what Windows opens as a
// device whatever the folder.
bool namesADevice(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QLatin1String("\\\\.\\")) || native.startsWith(QLatin1String("\\\\?\\pipe\\")))
        return true;
    // Upper-casing and dropping the last suffix make "nul", "NUL" and "out/nul.txt" all come out
    // as "NUL".
    const QString base = QFileInfo(path).completeBaseName().toUpper();
    static const QStringList devices = {QStringLiteral("NUL"), QStringLiteral("CON"), QStringLiteral("PRN"),
                                        QStringLiteral("AUX")};
    return devices.contains(base);
}

bool writeThrough(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    // Append keeps QFile from truncating on open, which WriteOnly alone would do and which makes
    // no sense for a device or pipe. A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool saveWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // The order matters: commit() is what moves the new content into place, so a failed open or a
    // short write stops before it and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

void keepFromOutputs(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A file that does not exist yet has no canonical path and is silently not kept, so register
    // it once it is on disk.
    if (canonical.isEmpty())
        return;
    const QMutexLocker lock(&keptFiles().mutex);
    keptFiles().files << canonical;
}

// An empty result means the path can be used. Devices are let through before the disk is asked,
// since they need neither a folder nor an existing file. For a missing file only its parent folder
// is tested; nothing is created here.
QString outputFileProblem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("an empty file name");
    if (path.contains(QChar(0)))
        return QStringLiteral("the file name holds a NUL character");
    if (namesADevice(path))
        return QString();
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return QStringLiteral("%1 is a folder").arg(path);
        if (keptFiles().holds(path))
            return QStringLiteral("%1 is the module under test; no output is written over it").arg(path);
        return QString();
    }
    if (!QFileInfo(info.absolutePath()).isDir())
        return QStringLiteral("no folder for %1").arg(path);
    return QString();
}

bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // The test is repeated even if the caller made it earlier, because the disk and the kept list
    // may have changed in between.
    const QString problem = outputFileProblem(path);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    if (namesADevice(path))
        return writeThrough(path, bytes, error);
    return saveWhole(path, bytes, error);
}

// Every folder made in this file passes -1 as fd, as the work here goes by path. Copies of an
// OutputFolder share the one integer.
OutputFolder::OutputFolder(const QString &path, int fd)
    : path_(path)
    , fd_(std::make_shared<int>(fd))
{
}

std::optional<OutputFolder> OutputFolder::open(const QString &path, QString *error)
{
    if (path.isEmpty() || path.contains(QChar(0))) {
        *error = QStringLiteral("no folder name");
        return std::nullopt;
    }
    // mkpath also succeeds for a folder that is already there, so opening the same one twice is
    // fine.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        *error = QStringLiteral("cannot make the folder %1").arg(path);
        return std::nullopt;
    }
    return OutputFolder(path, -1);
}

std::optional<OutputFolder> OutputFolder::makePrivate(const QString &prefix, QString *error)
{
    if (!isPlainOutputName(prefix)) {
        *error = QStringLiteral("'%1' is no name of a folder").arg(prefix);
        return std::nullopt;
    }
    // The user's own temporary folder is not open to other users.
    const QDir temporary(QDir::tempPath());
    // mkdir fails when the name is taken, so a folder that is returned was newly made by this
    // call. The suffix is a random 32-bit number in base 36, for instance 1295 gives "zz". A
    // missing or unwritable temporary folder uses up all 100 attempts and ends in the error below.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = prefix + QString::number(QRandomGenerator::global()->generate(), 36);
        if (temporary.mkdir(name))
            return OutputFolder(temporary.filePath(name), -1);
    }
    *error = QStringLiteral("cannot make a folder in %1").arg(QDir::toNativeSeparators(QDir::tempPath()));
    return std::nullopt;
}

std::optional<OutputFolder> OutputFolder::subfolder(const QString &name, QString *error) const
{
    // The backslash is tested apart from the shared name rule because it separates folders on
    // Windows: "a\b" would name something one level down.
    if (!isPlainOutputName(name) || name.contains(u'\\')) {
        *error = QStringLiteral("'%1' is no name of a folder in %2").arg(name, path_);
        return std::nullopt;
    }
    const QFileInfo info(filePath(name));
    // This has to come before mkpath, which would accept a link to a folder as the folder itself.
    if (info.isSymLink() || info.isJunction() || (info.exists() && !info.isDir())) {
        *error = QStringLiteral("%1 is %2, not a folder; nothing is written through it")
                     .arg(filePath(name), info.isDir() ? QStringLiteral("a link") : QStringLiteral("a file"));
        return std::nullopt;
    }
    if (!QDir(path_).mkpath(name)) {
        *error = QStringLiteral("cannot make the folder %1").arg(filePath(name));
        return std::nullopt;
    }
    return OutputFolder(filePath(name), -1);
}

bool OutputFolder::write(const QString &name, const QByteArray &bytes, QString *error) const
{
    if (!isPlainOutputName(name) || name.contains(u'\\')) {
        *error = QStringLiteral("'%1' is no name of a file in %2").arg(name, path_);
        return false;
    }
    const QString path = filePath(name);
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink() && !info.isJunction()) {
        *error = QStringLiteral("%1 is a folder").arg(path);
        return false;
    }
    // holds() resolves links, so a link to a kept file would match as well; leaving links out of
    // this test passes them to the removal below.
    if (info.isFile() && !info.isSymLink() && keptFiles().holds(path)) {
        *error = QStringLiteral("%1 is the module under test; no output is written over it").arg(path);
        return false;
    }
    // A link planted under our name is taken away, never written through.
    if (info.isSymLink() || info.isJunction())
        QFile::remove(path);
    return saveWhole(path, bytes, error);
}
