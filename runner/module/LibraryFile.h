#pragma once

// What is at a path named as a library, and the one way a library file is
// opened to be read: only a regular file of an ordinary file system, never
// a pipe, a device or a file of the kernel's (/proc, /sys), whose reads
// may wait for ever or take something from someone else.

#include <QFile>
#include <QHashFunctions>
#include <QString>

#include <optional>

enum class FileKind {
    Missing,         // nothing there, or a link to nothing
    Regular,
    Folder,
    Fifo,
    CharacterDevice,
    BlockDevice,
    Socket,
    KernelFile,      // a file of /proc, /sys and the like, whatever its type says
    Other,
};

// Follows links, as loading would.
FileKind fileKindOf(const QString &path);

// "a named pipe (FIFO)", "a folder", ...: what the path is, for a line
// that says why it is not loaded.
QString fileKindPhrase(FileKind kind);

// Opens path for reading when it is a regular file; *kind says what it is
// otherwise. A regular file that cannot be opened leaves *error with the
// system's reason.
bool openLibraryFile(QFile &file, const QString &path, FileKind *kind, QString *error);

// Folders a walk through folders never enters: /proc, /sys, /dev and other
// file systems of the kernel's.
bool isKernelFolder(const QString &canonicalPath);

// One file however it is named (links, another spelling of its path):
// the file system's own numbers for it.
struct FileIdentity {
    quint64 volume = 0;
    quint64 file = 0;
    bool operator==(const FileIdentity &other) const = default;
};
inline size_t qHash(const FileIdentity &identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.volume, identity.file);
}
std::optional<FileIdentity> fileIdentityOf(const QString &path);
