/*
 * Turns a file kind into a phrase that fits into a message about a path. It needs no system call,
 * so it serves every platform alike.
 */
#include "LibraryFile.h"

QString fileKindPhrase(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
        return QStringLiteral("nothing (no such file)");
    case FileKind::Regular:
        return QStringLiteral("a regular file");
    case FileKind::Folder:
        return QStringLiteral("a folder");
    case FileKind::Fifo:
        return QStringLiteral("a named pipe (FIFO)");
    case FileKind::CharacterDevice:
        return QStringLiteral("a character device");
    case FileKind::BlockDevice:
        return QStringLiteral("a block device");
    case FileKind::Socket:
        return QStringLiteral("a socket");
    case FileKind::KernelFile:
        return QStringLiteral("a file of the kernel's (/proc, /sys)");
    case FileKind::Other:
        // Leaves the switch for the general phrase below; without a default label, compilers can
        // warn when a new kind is not handled.
        break;
    }
    return QStringLiteral("not a regular file");
}
