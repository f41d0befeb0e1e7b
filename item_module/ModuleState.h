#pragma once

#include "DateTime.h"
#include "item_module_api.h"

#include <QString>

#include <cstdint>

class TFormFromDLL;

// The state of one item module: the lesson start that PrepareStartT stores,
// the item window, and the result values its getters report. Each copy of
// the module (the one built into a program and each loaded plug-in) has its
// own.
struct ItemModuleState {
    // Lesson start and the moment the current item window was prepared.
    std::int32_t iCurSecForTO = 0;
    std::int32_t myLessonType = 0;
    itemdt::TDateTime dtStartLesson = 0;
    itemdt::TDateTime dtBeginWork = 0;

    TFormFromDLL *FormFromDLL = nullptr;

    QString MyQuestion;
    QString myScriptForReturn;
    QString MyEntAnswer;
    QString MyCorrectAnswer;
    std::int32_t iReturnIntValue1 = 0;
    std::int32_t iReturnIntValue2 = 0;
};

ItemModuleState &itemModuleState();

// The entry points' work, with C++ errors: prepareStartT throws
// itemdt::EConvertError for parts that make no valid date-time.
namespace ItemModule {
std::int32_t prepareStartT(const TMyStartRecord &sr);
std::int32_t prepareAndShowModal(const TRecTestPChar &rpch);
std::int32_t destroyMyDLGForm();
// Frees the item window if one is still alive; run when a plug-in copy of
// the module is unloaded, since the window's code goes with it.
void releaseLeftoverForm();
// Makes the module state now, so that it outlives whatever is made after.
void prepareStateForUnload();
} // namespace ItemModule
