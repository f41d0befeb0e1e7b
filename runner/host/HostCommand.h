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
