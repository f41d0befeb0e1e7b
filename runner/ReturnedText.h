#pragma once

// Reading the text a module's getter returned, in the host, right after
// the call. A pointer into the calling thread's stack is a text that died
// with the call. A pointer into memory the module freed may still read
// right once, so the host reads the text twice, reusing its own stack and
// heap in between: a text that does not outlive the call reads otherwise
// the second time, every time, not only when something happened to
// overwrite it.

#include "RunValues.h"
#include "item_module_api.h"

HostText readReturnedText(const ItemChar16 *text);
