#pragma once

// Why entry points are missing, guessed from what the library does export:
// each interface puts the guess in its own words.

#include <QList>
#include <QString>
#include <QStringList>

struct EntryPointHint {
    enum class Kind {
        WithoutExternC, // exported under its C++ mangled name, with the header's parameters
        OtherParameters, // a C++ function with other parameters than the header's (an overload of it)
        NearMiss,       // a name that differs in case or in one or two letters
        Decorated,      // a stdcall name of a PE DLL: Name@N or _Name@N
    };
    Kind kind = Kind::NearMiss;
    QString entryPoint;   // the missing name
    QString exportedName; // the name the library has instead
    // OtherParameters: what the function takes, and what the header
    // declares, as C++ spells them ("TMyStartRecord const&", "TMyStartRecord").
    QString parameters;
    QString headerParameters;
};

struct MissingEntryPointHints {
    QList<EntryPointHint> hints; // in the order of the missing names
    // The library exports no function at all: the usual cause is hidden
    // visibility without the header's export macro.
    bool nothingExported = false;
};

// missing: the entry points not found; exported: every name the library
// exports.
MissingEntryPointHints explainMissingEntryPoints(const QStringList &missing, const QStringList &exported);

// The names a library file exports, read from the file itself: an ELF
// shared object of this machine or a PE DLL of either size. Empty for
// anything else.
QStringList exportedNamesOfFile(const QString &path);
