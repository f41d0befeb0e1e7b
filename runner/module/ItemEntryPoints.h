#pragma once

#include "item_module_api.h"

#include <array>

// The ten entry points of one item module, as addresses. The same table is
// filled with the bench's in-built module or with what a loaded library
// exports, so both runs share one code path.
struct ItemEntryPoints {
    PrepareAndShowModalFn dllPrepareAndShowModal = nullptr;
    PrepareStartTFn dllPrepareStartT = nullptr;
    ItemIntFn dllDestroyMyDLGForm = nullptr;
    ItemTextFn dllGetMyScriptForReturn = nullptr;
    ItemIntFn dllGetMyReturnIntValue1 = nullptr;
    ItemIntFn dllGetMyReturnIntValue2 = nullptr;
    ItemTextFn dllGetMyEntAnswer = nullptr;
    ItemTextFn dllGetMyCorrectAnswer = nullptr;
    ItemTextFn dllGetMyQuestion = nullptr;
    ItemIntFn dllGetMyResult = nullptr;
};

// The entry point names, in the order they are looked up.
inline constexpr std::array<const char *, 10> kItemEntryPointNames = {
    "PrepareAndShowModal", "PrepareStartT",        "DestroyMyDLGForm",
    "GetMyScriptForReturn", "GetMyReturnIntValue1", "GetMyReturnIntValue2",
    "GetMyEntAnswer",      "GetMyCorrectAnswer",   "GetMyQuestion",
    "GetMyResult",
};

// The module built into the bench.
ItemEntryPoints builtInEntryPoints();
