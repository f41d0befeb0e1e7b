#pragma once

// Starting a Windows item host under Wine: where Wine and the hosts are,
// the bench's own Wine prefix (created on first use), the environment a
// host runs in, and Linux paths as the host sees them.

#include "HostStartProblem.h"
#include "ItemHostSession.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The Wine programs this machine has. A loader is empty when missing.
struct WineInstallation {
    QString loader32; // runs 32-bit Windows programs (Debian: wine, with wine32)
    QString loader64; // runs 64-bit Windows programs (Debian: /usr/lib/wine/wine64)
    QString server;   // wineserver
    QString probe32;  // the ELF that runs 32-bit programs, where loader32 is a script
    QString loaderFor(HostKind kind) const;
};

// Looks Wine up: $ITEMBENCH_WINE when set (one loader for both sizes),
// else on PATH and in Debian's places; `wine` alone does both sizes where
// the distribution's Wine is built that way.
WineInstallation findWine();

// Whether 32-bit Windows programs can run here; why not when not.
bool wineRunsThirtyTwoBit(const WineInstallation &wine, HostStartProblem *problem);

// The bench's own prefix: $XDG_DATA_HOME/itembench/wine, by default
// ~/.local/share/itembench/wine; never the user's ~/.wine.
QString winePrefixPath();

// The environment of every Wine process of the bench: the prefix, a 64-bit
// prefix that runs both sizes, no debug chatter unless the user asked for it.
QProcessEnvironment wineEnvironment(
    const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment());

// A Linux path as the host sees it: the prefix's drive Z: is the root.
QString windowsPathOf(const QString &linuxPath);

// The host program of a kind, looked up in order: $ITEMBENCH_WINDOWS_HOST_DIR,
// windows_host/ beside the executable, then ../lib/itembench and
// ../lib/<multiarch>/itembench from it. Empty when none is found.
QString windowsHostProgram(HostKind kind);
// The folders windowsHostProgram() looks in, in that order.
QStringList windowsHostFolders();

// Progress of the prefix's first-use creation.
struct WinePrefixProgress {
    enum class Stage { Started, Running, Finished, Failed };
    Stage stage = Stage::Started;
    QString prefix;
    qint64 elapsedMs = 0;
    HostStartProblem problem; // Failed only
};
using WinePrefixProgressHandler = std::function<void(const WinePrefixProgress &)>;

// Who shows the progress of the prefix's creation: the bench window sets a
// dialog, the commands a line on standard error. One for the process;
// an empty handler (the default) shows nothing.
void setWinePrefixProgressHandler(WinePrefixProgressHandler handler);
// Gives progress to the handler of the moment (ensureWinePrefix does).
void reportWinePrefixProgress(const WinePrefixProgress &progress);

// Creates the prefix when it is not there yet, waiting in a local event
// loop and reporting progress to the handler every few hundred
// milliseconds. False with problem filled when Wine could not create it.
bool ensureWinePrefix(const WineInstallation &wine, HostStartProblem *problem);

// How to start a Windows host of a kind: program, arguments, environment.
struct WineHostCommand {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

// Everything a Windows host needs before it can start: Wine, the host
// program, the prefix, a warm Wine server. Null with problem filled when
// something is missing.
std::optional<WineHostCommand> windowsHostCommand(HostKind kind, int heartbeatIntervalMs,
                                                  HostStartProblem *problem);
