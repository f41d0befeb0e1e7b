#pragma once

// Why no item host could be started, as values: each interface words it
// in its own language.

#include <QString>

struct HostStartProblem {
    enum class Kind {
        None,
        NoWine,                 // no Wine loader for this size; path: $ITEMBENCH_WINE when set
        NoThirtyTwoBitMachine,  // the machine runs no 32-bit x86 code at all; path: the loader tried
        ThirtyTwoBitWineFailed, // path: the 32-bit loader, which does not start; output: what it printed
        NoHostProgram,          // path: the host program's file name; output: the folders looked in, one a line
        PrefixFolderNotMade,    // path: the folder the prefix goes into; error: errno
        PrefixTempNotMade,      // path: the folder a prefix is built in beside its place
        PrefixNotMade,          // path: the prefix; output: what Wine printed (may be empty)
        PrefixNotRenamed,       // path: the prefix built; target: where it should have gone
        ProcessNotStarted,      // path: the program; reason
        UnknownHostKind,
    };
    HostStartProblem() = default;
    explicit HostStartProblem(Kind kind, const QString &path = QString())
        : kind(kind)
        , path(path)
    {
    }

    Kind kind = Kind::None;
    QString path;
    QString target;
    QString output; // what a program printed
    QString reason; // the system's own text (Qt's), where there is one
    int error = 0;  // errno, where the system gave one
};

// The command that installs Wine on the distribution the bench is built for.
inline QString wineInstallCommand()
{
    return QStringLiteral("sudo dpkg --add-architecture i386 && sudo apt-get update && "
                          "sudo apt-get install wine wine32:i386 wine64");
}

// The file name of the Windows host program of a size.
inline QString windowsHostFileName(bool thirtyTwoBit)
{
    return thirtyTwoBit ? QStringLiteral("item-host-32.exe") : QStringLiteral("item-host-64.exe");
}
