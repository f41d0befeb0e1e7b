// The item module header used from C++: the same declarations must have the
// same layout and types as in C, with char16_t text units.
#include "item_module_api.h"

#include <cstddef>
#include <type_traits>

static_assert(std::is_same_v<ItemChar16, char16_t>);
static_assert(std::is_standard_layout_v<TRecTestPChar> && std::is_trivially_copyable_v<TRecTestPChar>);
static_assert(std::is_standard_layout_v<TMyStartRecord> && std::is_trivially_copyable_v<TMyStartRecord>);

static_assert(sizeof(TMyStartRecord) == 36);
static_assert(offsetof(TMyStartRecord, myLessonType) == 4);
static_assert(offsetof(TMyStartRecord, idtSLYear) == 8);
static_assert(offsetof(TMyStartRecord, idtSLmSec) == 32);

#if defined(__i386__)
static_assert(sizeof(TRecTestPChar) == 48);
static_assert(offsetof(TRecTestPChar, Text) == 8);
static_assert(offsetof(TRecTestPChar, SecondsTO) == 32);
static_assert(offsetof(TRecTestPChar, MyScript) == 36);
static_assert(offsetof(TRecTestPChar, iidw2) == 44);
#elif defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(TRecTestPChar) == 72);
static_assert(offsetof(TRecTestPChar, Text) == 8);
static_assert(offsetof(TRecTestPChar, TestMovieFN) == 32);
static_assert(offsetof(TRecTestPChar, SecondsTO) == 48);
static_assert(offsetof(TRecTestPChar, MyScript) == 56);
static_assert(offsetof(TRecTestPChar, iidw2) == 68);
#endif

// The declarations and the pointer types agree, and the entry points have C
// language linkage in C++ as well (their types are those of the extern "C"
// typedefs).
static_assert(std::is_same_v<decltype(&PrepareStartT), PrepareStartTFn>);
static_assert(std::is_same_v<decltype(&PrepareAndShowModal), PrepareAndShowModalFn>);
static_assert(std::is_same_v<decltype(&DestroyMyDLGForm), ItemIntFn>);
static_assert(std::is_same_v<decltype(&GetMyResult), ItemIntFn>);
static_assert(std::is_same_v<decltype(&GetMyReturnIntValue1), ItemIntFn>);
static_assert(std::is_same_v<decltype(&GetMyReturnIntValue2), ItemIntFn>);
static_assert(std::is_same_v<decltype(&GetMyQuestion), ItemTextFn>);
static_assert(std::is_same_v<decltype(&GetMyScriptForReturn), ItemTextFn>);
static_assert(std::is_same_v<decltype(&GetMyEntAnswer), ItemTextFn>);
static_assert(std::is_same_v<decltype(&GetMyCorrectAnswer), ItemTextFn>);

static_assert(ITEM_RESULT_DONE == 1 && ITEM_RESULT_DONT_KNOW == 2 && ITEM_RESULT_LEAVE_TEST == 5);

int itemApiHeaderCheckCxx()
{
    TRecTestPChar r{};
    r.Text = u"Вопрос";
    TMyStartRecord s{};
    s.iCurSecForTO = 60;
    return r.Text[0] == u'В' && s.iCurSecForTO == 60 ? ITEM_RESULT_DONE : ITEM_RESULT_DONT_KNOW;
}
