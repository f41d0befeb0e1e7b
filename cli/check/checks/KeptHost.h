#pragma once

// The host one check leaves to the next in the same worker process, so
// that a module's checks do not start a host each. Only a host as good as
// a fresh one is kept: healthy, the library released and no longer
// mapped, no window left, and nothing of the module running beside it.
// Anything else is ended, as before, so that what a module leaves behind
// is still found after the check that left it.

#include "ItemHostSession.h"

#include <QString>

#include <memory>

// Keeps host for the next check when it is as good as fresh, ending the
// one kept before; otherwise ends it. libraryPath: the library it had loaded.
void keepOrEndHost(std::unique_ptr<ItemHostSession> host, const QString &libraryPath);
// The kept host when it is of that kind, or null.
std::unique_ptr<ItemHostSession> takeKeptHost(HostKind kind);
// Ends the kept host, if any.
void endKeptHost();
