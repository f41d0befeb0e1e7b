/*
 * fixture_misbehaving_plugin.c - an item plug-in without a window that
 * misbehaves in one place on request, for tests of isolated runs.
 *
 * ITEMBENCH_FIXTURE_MISBEHAVE="<what>@<where>" chooses it, read when the
 * plug-in is loaded and at each call:
 *   what   segv   writes through a null pointer
 *          abort  calls abort()
 *          exit3  calls exit(3)
 *          spin   loops for ever without returning to its caller
 *   where  load   a constructor that runs while the library is loaded
 *          unload a destructor that runs while it is released
 *          or the name of one of the ten entry points
 * Unset, it behaves: PrepareAndShowModal returns 1, the text getters "",
 * the others 0.
 *
 * Built with FIXTURE_MISSPELT, it exports GetMyCorectAnswer instead of
 * GetMyCorrectAnswer.
 */
#include "item_module_api.h"

#include <stdlib.h>
#include <string.h>

static const ItemChar16 emptyText[1] = {0};

static void misbehaveIn(const char *where)
{
    const char *request = getenv("ITEMBENCH_FIXTURE_MISBEHAVE");
    if (!request)
        return;
    const char *at = strchr(request, '@');
    if (!at || strcmp(at + 1, where) != 0)
        return;
    const size_t length = (size_t)(at - request);
    if (length == 4 && strncmp(request, "segv", 4) == 0) {
        volatile int *nowhere = NULL;
        *nowhere = 1;
    } else if (length == 5 && strncmp(request, "abort", 5) == 0) {
        abort();
    } else if (length == 5 && strncmp(request, "exit3", 5) == 0) {
        exit(3);
    } else if (length == 4 && strncmp(request, "spin", 4) == 0) {
        volatile unsigned long turns = 0;
        for (;;)
            ++turns;
    }
}

__attribute__((constructor)) static void fixtureLoaded(void)
{
    misbehaveIn("load");
}

__attribute__((destructor)) static void fixtureUnloaded(void)
{
    misbehaveIn("unload");
}

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    (void)sr;
    misbehaveIn("PrepareStartT");
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    (void)rpch;
    misbehaveIn("PrepareAndShowModal");
    return ITEM_RESULT_DONE;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    misbehaveIn("DestroyMyDLGForm");
    return 0;
}

#define TEXT_GETTER(name)                          \
    ITEM_EXPORT const ItemChar16 *ITEM_CALL name(void) \
    {                                              \
        misbehaveIn(#name);                        \
        return emptyText;                          \
    }
#define NUMBER_GETTER(name)                  \
    ITEM_EXPORT int32_t ITEM_CALL name(void) \
    {                                        \
        misbehaveIn(#name);                  \
        return 0;                            \
    }

TEXT_GETTER(GetMyQuestion)
TEXT_GETTER(GetMyScriptForReturn)
TEXT_GETTER(GetMyEntAnswer)
#ifdef FIXTURE_MISSPELT
/* The usual slip: one letter short. */
TEXT_GETTER(GetMyCorectAnswer)
#else
TEXT_GETTER(GetMyCorrectAnswer)
#endif
NUMBER_GETTER(GetMyReturnIntValue1)
NUMBER_GETTER(GetMyReturnIntValue2)
NUMBER_GETTER(GetMyResult)
