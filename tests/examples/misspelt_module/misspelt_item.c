/* Nine entry points right and one misspelt: GetMyCorectAnswer. */
#include <item_module_api.h>

/* One zero unit makes the empty string that each text getter below returns. Static storage keeps
   the pointer valid after the getter returns, and the caller has nothing to free. */
static const ItemChar16 empty[1] = {0};

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    (void)sr;
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    (void)rpch;
    /* Answers at once, without reading the record or opening a window. */
    return ITEM_RESULT_DONE;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void) { return 0; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void) { return empty; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void) { return empty; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void) { return empty; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorectAnswer(void) { return empty; }
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void) { return 0; }
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void) { return 0; }
ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void) { return 0; }
