#pragma once

// --verbose: what an item host session does, a line each on standard error
// as it happens, with the time of day to the millisecond, so that lines of
// checks in processes of their own fall in order:
//   itembench: [14:52:03.412] reload: from host: RETURNED call=GetMyResult value=1
// The label names what the session serves (a check), empty for a run.

#include "ItemHostSession.h"

#include <QString>

#include <functional>

std::function<void(HostTraceKind, const QString &)> verboseTrace(const QString &label);
