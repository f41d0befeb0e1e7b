/*
 * windowless_item.c - the smallest correct item module.
 *
 * It shows no window: every item is answered at once with "done". What it
 * reports back is what it was given, so a run shows that the records arrived:
 * the item's text as the question, the item's script as the script to return
 * and the item's ID as the first integer.
 *
 * A host calls the ten functions on its GUI thread, one item at a time:
 *   PrepareStartT, PrepareAndShowModal, the seven getters (any order, any
 *   number of times), DestroyMyDLGForm.
 * The host may load the module for one item only and release it right after,
 * so nothing here may depend on surviving from one load to the next.
 */
#include <item_module_api.h>

#include <stdlib.h>
#include <string.h>

/* Getters never return a null pointer: an empty value is this string. */
static const ItemChar16 emptyText[1] = {0};

/* The type of the lesson the next items belong to, from PrepareStartT. A
 * windowless module has no time to limit; a module with a window also keeps
 * the lesson limit and counts it from the lesson start. */
static int32_t lessonType;

/* Results of the last item. The texts are owned by the module and stay
 * valid until the next PrepareAndShowModal or until the module is unloaded;
 * NULL reads as empty. */
static ItemChar16 *question;
static ItemChar16 *scriptForReturn;
static int32_t answeredId;
static int32_t answeredLessonType;

static size_t textLength(const ItemChar16 *text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

/* A copy of a zero-terminated text the host lent us; NULL when out of
 * memory or when the host passed none. */
static ItemChar16 *copyText(const ItemChar16 *text)
{
    if (!text)
        return NULL;
    const size_t size = (textLength(text) + 1) * sizeof(ItemChar16);
    ItemChar16 *copy = malloc(size);
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

static const ItemChar16 *orEmpty(const ItemChar16 *text)
{
    return text ? text : emptyText;
}

static void clearResults(void)
{
    free(question);
    free(scriptForReturn);
    question = scriptForReturn = NULL;
    answeredId = 0;
    answeredLessonType = 0;
}

/* The last item's texts are still ours when the host releases the module. */
__attribute__((destructor)) static void moduleUnloaded(void)
{
    clearResults();
}

static int isLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* Each part counts with its low 16 bits, read as an unsigned number. */
static int isValidLessonStart(const TMyStartRecord *sr)
{
    static const unsigned daysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const unsigned year = (uint16_t)sr->idtSLYear, month = (uint16_t)sr->idtSLMonth;
    const unsigned day = (uint16_t)sr->idtSLDay;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return 0;
    if (day > daysInMonth[month - 1] + (month == 2 && isLeapYear(year)))
        return 0;
    return (uint16_t)sr->idtSLHour < 24 && (uint16_t)sr->idtSLMin < 60 && (uint16_t)sr->idtSLSec < 60
        && (uint16_t)sr->idtSLmSec < 1000;
}

/* Called first, once per lesson or before every item: the lesson limit
 * (seconds from the lesson start, 0 or less for none), the lesson type
 * (0 and 1 are training and let the learner leave the test; 2 survey;
 * 3 examination) and the lesson start in local time. The values hold until
 * the next PrepareStartT. Returns 0; non-zero tells the host that the start
 * makes no valid date and time (limit and type are kept all the same). */
ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    lessonType = sr.myLessonType;
    return isValidLessonStart(&sr) ? 0 : 1;
}

/* Shows one item and returns how it ended: ITEM_RESULT_DONE (1),
 * ITEM_RESULT_DONT_KNOW (2) or ITEM_RESULT_LEAVE_TEST (5). The texts in rpch
 * are lent for this call only: copy what you keep. The results of the
 * previous item are dropped first, so a getter never reports an old item. */
ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    clearResults();
    question = copyText(rpch.Text);
    scriptForReturn = copyText(rpch.MyScript);
    answeredId = rpch.ID;
    answeredLessonType = lessonType;
    /* A module with a window shows it modally here and returns the button
     * pressed, or 1 when the item limit (rpch.SecondsTO seconds from now,
     * 0 or less for none) or the lesson limit runs out. */
    return ITEM_RESULT_DONE;
}

/* Frees the window of the last item; the results stay readable. The host
 * may call it without a window and twice in a row. Returns 0. */
ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return 0;
}

/* The question the learner saw. */
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    return orEmpty(question);
}

/* A script the host carries on with; here the item's own script. */
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return orEmpty(scriptForReturn);
}

/* The answer the learner entered: none without a window. */
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    return emptyText;
}

/* The correct answer, for the host to show or record. */
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    return emptyText;
}

/* Two integers whose meaning the module and its host agree on; here the ID
 * of the item answered and the lesson type it was answered in. */
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void)
{
    return answeredId;
}

ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void)
{
    return answeredLessonType;
}

/* Reserved: 0. */
ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void)
{
    return 0;
}
