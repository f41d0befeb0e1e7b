// The ten entry points of the item module. Compiled once into the static
// library a program links and once, with ITEM_MODULE_SHARED_LIBRARY, into the
// plug-in; the plug-in lets no C++ exception cross its C boundary.
#include "item_module_api.h"

#include "ModuleState.h"
#include "TestRecords.h"

#ifdef ITEM_MODULE_SHARED_LIBRARY
#include <cstdio>
#include <exception>
#endif

namespace {

#ifdef ITEM_MODULE_SHARED_LIBRARY
// Runs body; an exception is reported on standard error and failure
// returned instead, since it must not unwind into a foreign caller.
template <typename Body>
std::int32_t guarded(const char *name, std::int32_t failure, Body body) noexcept
{
    try {
        return body();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "item module: %s: %s\n", name, error.what());
    } catch (...) {
        std::fprintf(stderr, "item module: %s failed\n", name);
    }
    return failure;
}

// Frees a window the caller left behind when the plug-in is unloaded.
struct LeftoverFormRelease {
    // The module's state is made first so that it is still there when this
    // object goes away at unload.
    LeftoverFormRelease() { ItemModule::prepareStateForUnload(); }
    ~LeftoverFormRelease() { ItemModule::releaseLeftoverForm(); }
} leftoverFormRelease;
#else
template <typename Body>
std::int32_t guarded(const char *, std::int32_t, Body body)
{
    return body();
}
#endif

} // namespace

extern "C" {

ITEM_EXPORT std::int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    return guarded("PrepareStartT", 1, [&] { return ItemModule::prepareStartT(sr); });
}

ITEM_EXPORT std::int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    // 0 is no item result: a window that could not be shown is not mistaken
    // for an answer.
    return guarded("PrepareAndShowModal", 0,
                   [&] { return ItemModule::prepareAndShowModal(rpch); });
}

ITEM_EXPORT std::int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return guarded("DestroyMyDLGForm", 0, [] { return ItemModule::destroyMyDLGForm(); });
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    return itemCharsOf(itemModuleState().MyQuestion);
}

ITEM_EXPORT std::int32_t ITEM_CALL GetMyResult(void)
{
    return 0;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return itemCharsOf(itemModuleState().myScriptForReturn);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    return itemCharsOf(itemModuleState().MyEntAnswer);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    return itemCharsOf(itemModuleState().MyCorrectAnswer);
}

ITEM_EXPORT std::int32_t ITEM_CALL GetMyReturnIntValue1(void)
{
    return itemModuleState().iReturnIntValue1;
}

ITEM_EXPORT std::int32_t ITEM_CALL GetMyReturnIntValue2(void)
{
    return itemModuleState().iReturnIntValue2;
}

} // extern "C"
