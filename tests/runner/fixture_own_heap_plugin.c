/*
 * fixture_own_heap_plugin.c - an item plug-in without a window whose texts
 * come from a heap of its own, as Free Pascal's heap manager gives them:
 * blocks from a static arena, and the last block freed handed out first
 * again. The C library's heap never sees them, so the host reusing its own
 * heap cannot overwrite them.
 *
 * Each text getter makes its text afresh in a block, as a getter returning
 * a local string's characters does, and frees the block before it returns
 * the pointer into it; the next getter's text lands in the same block.
 * Built with FIXTURE_KEEPS_TEXTS, it keeps each getter's block until that
 * getter is called again: the same heap, texts that outlive the call.
 *
 *   GetMyQuestion         the received Text
 *   GetMyScriptForReturn  the received MyScript
 *   GetMyEntAnswer        "entered"
 *   GetMyCorrectAnswer    "correct"
 *   the others            1 from PrepareAndShowModal, 0 from the rest
 *
 * The same source builds a Windows module (MinGW).
 */
#include "item_module_api.h"

#include <stddef.h>
#include <stdint.h>

/* Every block holds the longest text kept, so any freed one fits the next. */
enum { BLOCK_UNITS = 512, BLOCKS = 16 };

typedef struct Block {
    struct Block *nextFree;
    ItemChar16 units[BLOCK_UNITS];
} Block;

static Block arena[BLOCKS];
static size_t arenaUsed;
static Block *freeBlocks; /* the last freed first */

static ItemChar16 *allocate(void)
{
    Block *block = freeBlocks;
    if (block)
        freeBlocks = block->nextFree;
    else if (arenaUsed < BLOCKS)
        block = &arena[arenaUsed++];
    else
        return NULL;
    return block->units;
}

static void release(ItemChar16 *units)
{
    if (!units)
        return;
    Block *block = (Block *)((char *)units - offsetof(Block, units));
    block->nextFree = freeBlocks;
    freeBlocks = block;
}

static const ItemChar16 emptyText[1] = {0};
static ItemChar16 question[BLOCK_UNITS];
static ItemChar16 script[BLOCK_UNITS];

static void keep(ItemChar16 *to, const ItemChar16 *from)
{
    size_t length = 0;
    while (from && from[length] && length + 1 < BLOCK_UNITS) {
        to[length] = from[length];
        ++length;
    }
    to[length] = 0;
}

enum { QUESTION, SCRIPT, ENTERED, CORRECT, TEXTS };
#ifdef FIXTURE_KEEPS_TEXTS
static ItemChar16 *kept[TEXTS];
#endif

/* A fresh copy of text in a block of the module's heap. */
static const ItemChar16 *made(int which, const ItemChar16 *text)
{
    ItemChar16 *copy = allocate();
    if (!copy)
        return emptyText;
    keep(copy, text);
#ifdef FIXTURE_KEEPS_TEXTS
    release(kept[which]);
    kept[which] = copy;
#else
    (void)which;
    release(copy);
#endif
    return copy;
}

static const ItemChar16 *madeFromAscii(int which, const char *text)
{
    ItemChar16 wide[BLOCK_UNITS];
    size_t length = 0;
    while (text[length] && length + 1 < BLOCK_UNITS) {
        wide[length] = (ItemChar16)(unsigned char)text[length];
        ++length;
    }
    wide[length] = 0;
    return made(which, wide);
}

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    (void)sr;
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    keep(question, rpch.Text);
    keep(script, rpch.MyScript);
    return ITEM_RESULT_DONE;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return 0;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    return made(QUESTION, question);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return made(SCRIPT, script);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    return madeFromAscii(ENTERED, "entered");
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    return madeFromAscii(CORRECT, "correct");
}

ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void)
{
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void)
{
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void)
{
    return 0;
}
