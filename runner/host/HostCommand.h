#pragma once

// The command line that starts an item host of a given kind.

#include "HostCommandLine.h"
#include "HostStartProblem.h"
#include "ItemHostSession.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

struct HostCommand {
    QString program;
    QStringList arguments;
    // Empty: the host inherits this process's environment.
    QProcessEnvironment environment;
};

// nullopt with whyNot filled when no host of that kind can be started here.
std::optional<HostCommand> hostCommand(HostKind kind, const HostOptions &options, HostStartProblem *whyNot);

// The path of a library as the host of kind names it.
QString libraryPathForHost(HostKind kind, const QString &path);

// How much longer than its start limit a host of kind may take to say
// hello (Wine's first start).
qint64 hostStartAllowanceMs(HostKind kind);

// The system's folders a host of kind loads DLLs from (Windows': its own;
// under Wine: the prefix's), where a DLL a module imports from may be.
QStringList systemDllFolders(HostKind kind);
