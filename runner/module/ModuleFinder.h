#pragma once

// The item modules a list of paths names. A file is taken as named; a
// folder holds the shared libraries among its files, told by their content
// (an ELF shared object, a PE DLL), never by their names, and with
// `recursive` those of its subfolders too. Every module is listed once,
// sorted by the path shown for it, whatever the order it was named in.
// A walk stays inside the folders named unless `followLinks` lets it go
// where their links lead, and never enters /proc, /sys or /dev. Only
// regular files are read, and only their headers.

#include "ModuleFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A file to check: a module, or a file that was meant to be one and is
// listed as a module that cannot be checked.
struct FoundModule {
    enum class Problem {
        None,
        Unreadable,   // detail: the system's reason
        NotElfOrPe,   // named, or named like a library in a folder
        NotALibrary,  // an ELF or PE file that is no library (detail: "an ELF executable", ...)
        NoHost,       // a library no host here loads (detail: the format's reason, "ELF for another machine ...")
    };
    QString path;         // as the user named it, or the folder named joined with the file's path in it
    QString absolutePath; // what is loaded
    std::optional<HostKind> hostKind; // set when problem is None
    Problem problem = Problem::None;
    QString detail;
};

// Something about a path that the user is told in one line.
struct PathProblem {
    enum class Kind {
        NoSuchPath,     // a path named does not exist (or is a broken link)
        NotAFile,       // a path named is neither a regular file nor a folder (detail: what it is)
        Unreadable,     // a folder that cannot be read (detail: the system's reason)
        NoModule,       // a folder named holds no module (detail: "subfolders" when --recursive would find more)
        SymlinkLoop,    // with recursive: a link back to a folder being searched (detail: that folder)
        SameFile,       // a second path to a module already listed (detail: the path listed)
        LinkOutside,    // with recursive: a link to a folder outside those named, not followed (detail: its target)
        KernelFolder,   // a folder named is the kernel's (/proc, /sys, /dev), never searched
    };
    Kind kind = Kind::NoSuchPath;
    QString path;
    QString detail;

    // Whether the problem leaves something unchecked that was meant to be
    // checked; a symlink loop, a second path to the same file or a link
    // not followed does not.
    bool isFailure() const { return kind != Kind::SymlinkLoop && kind != Kind::SameFile && kind != Kind::LinkOutside; }
};

struct ModuleSearch {
    QList<FoundModule> modules; // sorted by path, each file once
    QList<PathProblem> problems; // in the order of the paths they concern
};

ModuleSearch findModules(const QStringList &paths, bool recursive, bool followLinks = false);
