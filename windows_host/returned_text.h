/*
 * returned_text.h - reading the text a module's getter returned, right
 * after the call. A pointer into the calling thread's stack is a text that
 * died with the call. Otherwise the text is read twice, the host's own
 * stack and heap reused in between, so that a text in memory the module
 * freed reads otherwise the second time, every time.
 *
 * That finds a text freed through the C runtime or the process heap. A
 * module with a heap of its own keeps a freed block intact until it
 * allocates again itself, so a text that still reads right is read a third
 * time after other_calls, which calls the module's other getters: its own
 * heap then hands the block out again, whatever the allocator.
 */
#ifndef WINDOWS_HOST_RETURNED_TEXT_H
#define WINDOWS_HOST_RETURNED_TEXT_H

#include "item_module_api.h"

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

typedef struct ReturnedText {
    uint32_t state;       /* IHP_TEXT_... */
    const wchar_t *units; /* for IHP_TEXT_CHANGED: the first reading, a 0 unit, the second */
    size_t count;
} ReturnedText;

/* The units stay valid until the next call. other_calls may be NULL. */
ReturnedText read_returned_text(const ItemChar16 *text, void (*other_calls)(void *context), void *context);

#endif
