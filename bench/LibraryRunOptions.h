#pragma once

#include "ItemHostSession.h"

#include <cstdint>

// How "Форма из DLL" runs a library.
struct LibraryRunOptions {
    // In an item host process, so that a module that crashes, exits or
    // hangs takes only the host down; false: in the bench's own process,
    // for a developer who debugs the module inside the bench.
    bool isolated = true;
    // The host's heartbeat and limits; tests make them short. The bench
    // asks the user itself when a host stops responding.
    HostOptions host;
    // Answered by script instead of by a person (tests only): IHP_ANSWER_...
    std::uint32_t answer = IHP_ANSWER_PERSON;
    std::uint32_t answerAfterMs = 0;
};
