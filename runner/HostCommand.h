#pragma once

// The command line that starts an item host of a given kind.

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

// The hidden option that turns itembench into the Linux host, and the one
// that sets its heartbeat interval.
inline constexpr const char *kItemHostOption = "--item-host";
inline constexpr const char *kHeartbeatOption = "--heartbeat-ms";
// Asks a host to make and throw away a window after HELLO (HostOptions::prepareFirstWindow).
inline constexpr const char *kPrepareWindowOption = "--prepare-window";

// nullopt with whyNot filled when no host of that kind can be started here.
std::optional<HostCommand> hostCommand(HostKind kind, const HostOptions &options, HostStartProblem *whyNot);
