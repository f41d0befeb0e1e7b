#pragma once

// A Windows DLL that cannot run here (no Wine, or a 32-bit DLL on a machine
// without 32-bit support) is still read: its export table says whether the
// ten entry points are there, and every check that needs it to run is not
// applicable, with the reason.

#include "CheckOutcome.h"
#include "ItemHostSession.h"

#include <optional>

// nullopt when a host of that kind can be started here: the checks run as
// usual.
std::optional<QList<CheckOutcome>> checksWithoutHost(const QString &library, HostKind kind,
                                                     const QList<const CheckDefinition *> &checks);
