// An item plug-in whose PrepareAndShowModal throws a C++ exception across
// its C boundary. The exception's class is defined here, so its destructor
// and what() are code of this library: a caller that unloads the library
// before it is done with the exception crashes.
#include "item_module_api.h"

#include <stdexcept>

namespace {

class FixtureFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

extern "C" {

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord)
{
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar)
{
    throw FixtureFailure("Сбой модуля: окно не создано");
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return 0;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    return u"";
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return u"";
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    return u"";
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    return u"";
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

} // extern "C"
