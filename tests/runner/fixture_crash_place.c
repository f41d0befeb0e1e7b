/*
 * fixture_crash_place.c - an item plug-in, built with debug information,
 * that crashes two calls deep in functions of its own with a name: a write
 * to address 0x10 in PrepareAndShowModal, abort() in GetMyQuestion.
 */
#include "item_module_api.h"

#include <stdint.h>
#include <stdlib.h>

static const ItemChar16 emptyText[1] = {0};

__attribute__((noinline)) void crashHere(volatile int *where)
{
    *where = 42; /* the crash */
}

__attribute__((noinline)) void reachCrash(int depth)
{
    crashHere((volatile int *)(intptr_t)(depth * 0x10));
}

__attribute__((noinline)) void abortHere(void)
{
    abort(); /* the abort */
}

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    (void)sr;
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    reachCrash(rpch.ID);
    return ITEM_RESULT_DONE;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return 0;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    abortHere();
    return emptyText;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return emptyText;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    return emptyText;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    return emptyText;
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
