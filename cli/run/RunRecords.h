#pragma once

// What one run of a library is made of, from the run's options: the item
// record, the lesson start record, the arguments of PrepareAndShowModal
// and the item host's options.

#include "HostMessages.h"
#include "ItemHostSession.h"
#include "RunOptions.h"
#include "item_module_api.h"

// The item record of the inputs, MyScript in --code-page when given.
TRecTest runItemRecord(const RunOptions &options);
// The lesson start record: --lesson-start, a replayed start, or now.
TMyStartRecord runStartRecord(const RunOptions &options);
// PrepareAndShowModal's arguments, with the answer, steps and picture asked for.
ShowModalArgs runShowModalArgs(const TRecTest &r, const RunOptions &options);
// The host's heartbeat, limits and --verbose trace.
HostOptions runHostOptions(const RunOptions &options);
