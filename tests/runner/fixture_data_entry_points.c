/*
 * fixture_data_entry_points.c - a plug-in that exports data, not code,
 * under three of the entry point names; the other seven are functions.
 * Calling any of the three would jump into data. The plug-in header
 * declares all ten as functions, so this file does without it.
 */
#include <stdint.h>

#define ITEM_EXPORT __attribute__((visibility("default")))
#define ITEM_CALL
#define ITEM_RESULT_DONE 1
typedef uint16_t ItemChar16;
typedef struct TRecTestPChar TRecTestPChar;

ITEM_EXPORT int PrepareStartT = 1;
ITEM_EXPORT const ItemChar16 GetMyQuestion[] = {'d', 'a', 't', 'a', 0};
ITEM_EXPORT int32_t GetMyResult[4] = {0, 0, 0, 0};

static const ItemChar16 emptyText[1] = {0};

/* Its argument is never looked at, so a pointer stands in for the record. */
ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(const TRecTestPChar *rpch)
{
    (void)rpch;
    return ITEM_RESULT_DONE;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return 0;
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
