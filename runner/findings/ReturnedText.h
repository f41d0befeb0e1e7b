#pragma once

// Reading the text a module's getter returned, in the host, right after
// the call. A pointer into the calling thread's stack is a text that died
// with the call. A pointer into memory the module freed may still read
// right once, so the host reads the text twice, reusing its own stack and
// heap in between: a text that does not outlive the call reads otherwise
// the second time, every time, not only when something happened to
// overwrite it.
//
// That finds a text the module freed through the C library. A module with
// a heap of its own keeps a freed block intact until it allocates again
// itself, so a text that still reads right is read a third time after
// otherCalls, which calls the module's other getters: its own heap then
// hands the block out again, and a text that changed meanwhile did not
// outlive the call, whatever the allocator.

#include "RunValues.h"
#include "item_module_api.h"

#include <functional>

HostText readReturnedText(const ItemChar16 *text, const std::function<void()> &otherCalls = {});
