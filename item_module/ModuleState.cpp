#include "ModuleState.h"

#include "FormFromDLL.h"
#include "TestRecords.h"

#include <QApplication>

ItemModuleState &itemModuleState()
{
    static ItemModuleState state;
    return state;
}

namespace ItemModule {
namespace {

// Only the low 16 bits of each date part count.
std::uint16_t low16(std::int32_t value)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

} // namespace

std::int32_t prepareStartT(const TMyStartRecord &sr)
{
    ItemModuleState &state = itemModuleState();
    state.iCurSecForTO = sr.iCurSecForTO;
    state.myLessonType = sr.myLessonType;
    state.dtStartLesson = itemdt::EncodeDateTime(low16(sr.idtSLYear), low16(sr.idtSLMonth),
                                                 low16(sr.idtSLDay), low16(sr.idtSLHour),
                                                 low16(sr.idtSLMin), low16(sr.idtSLSec),
                                                 low16(sr.idtSLmSec));
    return 0;
}

std::int32_t prepareAndShowModal(const TRecTestPChar &rpch)
{
    ItemModuleState &state = itemModuleState();
    // An earlier window not yet destroyed is forgotten, as callers expect;
    // it stays alive until the module goes away.
    state.FormFromDLL = new TFormFromDLL();

    state.myScriptForReturn.clear();
    state.iReturnIntValue1 = 0;
    state.iReturnIntValue2 = 0;
    state.MyEntAnswer.clear();
    state.MyCorrectAnswer.clear();
    state.MyQuestion.clear();

    TRecTest r;
    TRecTestPCharToTRecTest(rpch, r);
    return state.FormFromDLL->PrepareAndShowModal(r);
}

std::int32_t destroyMyDLGForm()
{
    ItemModuleState &state = itemModuleState();
    // Deleted at once: a plug-in may be unloaded right after this call.
    delete state.FormFromDLL;
    state.FormFromDLL = nullptr;
    return 0;
}

void prepareStateForUnload()
{
    itemModuleState();
    TFormFromDLL::deleteAllAlive();
}

void releaseLeftoverForm()
{
    // Windows left behind by a caller are only safe to delete while the
    // application object still exists.
    if (QApplication::instance())
        TFormFromDLL::deleteAllAlive();
    itemModuleState().FormFromDLL = nullptr;
}

} // namespace ItemModule
