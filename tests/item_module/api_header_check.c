/*
 * The item module header used from plain C99: compiled with -pedantic
 * -Werror as part of the build and, by a test, for 32-bit x86.
 *
 * The checks below are made here on their own rather than trusted to the
 * header: every field offset of both records, on the platforms a module is
 * built for, and the pointer types against the declared entry points.
 */
#include "item_module_api.h"

#define CHECK(name, cond) typedef char header_check_##name[(cond) ? 1 : -1]

CHECK(char16, sizeof(ItemChar16) == 2);

CHECK(start_size, sizeof(TMyStartRecord) == 36);
CHECK(start_limit, offsetof(TMyStartRecord, iCurSecForTO) == 0);
CHECK(start_type, offsetof(TMyStartRecord, myLessonType) == 4);
CHECK(start_year, offsetof(TMyStartRecord, idtSLYear) == 8);
CHECK(start_month, offsetof(TMyStartRecord, idtSLMonth) == 12);
CHECK(start_day, offsetof(TMyStartRecord, idtSLDay) == 16);
CHECK(start_hour, offsetof(TMyStartRecord, idtSLHour) == 20);
CHECK(start_min, offsetof(TMyStartRecord, idtSLMin) == 24);
CHECK(start_sec, offsetof(TMyStartRecord, idtSLSec) == 28);
CHECK(start_msec, offsetof(TMyStartRecord, idtSLmSec) == 32);

#if defined(__i386__)
/* Twelve 4-byte fields, no gaps. */
CHECK(test_size, sizeof(TRecTestPChar) == 48);
CHECK(test_id, offsetof(TRecTestPChar, ID) == 0);
CHECK(test_type, offsetof(TRecTestPChar, MyTestType) == 4);
CHECK(test_text, offsetof(TRecTestPChar, Text) == 8);
CHECK(test_image, offsetof(TRecTestPChar, TestImageFN) == 12);
CHECK(test_sound, offsetof(TRecTestPChar, TestSoundFN) == 16);
CHECK(test_movie, offsetof(TRecTestPChar, TestMovieFN) == 20);
CHECK(test_answers, offsetof(TRecTestPChar, AnswersType) == 24);
CHECK(test_weight, offsetof(TRecTestPChar, WeightTest) == 28);
CHECK(test_seconds, offsetof(TRecTestPChar, SecondsTO) == 32);
CHECK(test_script, offsetof(TRecTestPChar, MyScript) == 36);
CHECK(test_iidw1, offsetof(TRecTestPChar, iidw1) == 40);
CHECK(test_iidw2, offsetof(TRecTestPChar, iidw2) == 44);
#elif defined(__x86_64__) || defined(__aarch64__)
CHECK(test_size, sizeof(TRecTestPChar) == 72);
CHECK(test_id, offsetof(TRecTestPChar, ID) == 0);
CHECK(test_type, offsetof(TRecTestPChar, MyTestType) == 4);
CHECK(test_text, offsetof(TRecTestPChar, Text) == 8);
CHECK(test_image, offsetof(TRecTestPChar, TestImageFN) == 16);
CHECK(test_sound, offsetof(TRecTestPChar, TestSoundFN) == 24);
CHECK(test_movie, offsetof(TRecTestPChar, TestMovieFN) == 32);
CHECK(test_answers, offsetof(TRecTestPChar, AnswersType) == 40);
CHECK(test_weight, offsetof(TRecTestPChar, WeightTest) == 44);
CHECK(test_seconds, offsetof(TRecTestPChar, SecondsTO) == 48);
CHECK(test_script, offsetof(TRecTestPChar, MyScript) == 56);
CHECK(test_iidw1, offsetof(TRecTestPChar, iidw1) == 64);
CHECK(test_iidw2, offsetof(TRecTestPChar, iidw2) == 68);
#endif

CHECK(result_values, ITEM_RESULT_DONE == 1 && ITEM_RESULT_DONT_KNOW == 2
                         && ITEM_RESULT_LEAVE_TEST == 5);

/* The pointer types a caller resolves the entry points into match the
 * declarations; a mismatch is an incompatible-pointer error under -Werror. */
const PrepareStartTFn header_check_prepare_start = &PrepareStartT;
const PrepareAndShowModalFn header_check_show = &PrepareAndShowModal;
const ItemIntFn header_check_int_fns[4] = {
    &DestroyMyDLGForm, &GetMyReturnIntValue1, &GetMyReturnIntValue2, &GetMyResult,
};
const ItemTextFn header_check_text_fns[4] = {
    &GetMyQuestion, &GetMyScriptForReturn, &GetMyEntAnswer, &GetMyCorrectAnswer,
};

/* Records are filled field by field with C initialisers and texts built
 * from 16-bit units. */
static const ItemChar16 header_check_text[] = {0x0412, 0x043E, 0};

int header_check_fill(TRecTestPChar *rec, TMyStartRecord *start)
{
    TRecTestPChar r = {0};
    TMyStartRecord s = {0};
    r.ID = 1;
    r.Text = header_check_text;
    r.MyScript = NULL;
    r.SecondsTO = 5;
    s.iCurSecForTO = 60;
    s.idtSLYear = 2025;
    *rec = r;
    *start = s;
    return r.Text[0] == 0x0412 ? ITEM_RESULT_DONE : ITEM_RESULT_DONT_KNOW;
}
