/*
 * Fills the entry point table with functions linked into the program itself. Their addresses are
 * bound at link time, so no field stays null and there is no library to load or release.
 */
#include "ItemEntryPoints.h"

ItemEntryPoints builtInEntryPoints()
{
    ItemEntryPoints entryPoints;
    entryPoints.dllPrepareAndShowModal = &PrepareAndShowModal;
    entryPoints.dllPrepareStartT = &PrepareStartT;
    entryPoints.dllDestroyMyDLGForm = &DestroyMyDLGForm;
    entryPoints.dllGetMyScriptForReturn = &GetMyScriptForReturn;
    entryPoints.dllGetMyReturnIntValue1 = &GetMyReturnIntValue1;
    entryPoints.dllGetMyReturnIntValue2 = &GetMyReturnIntValue2;
    entryPoints.dllGetMyEntAnswer = &GetMyEntAnswer;
    entryPoints.dllGetMyCorrectAnswer = &GetMyCorrectAnswer;
    entryPoints.dllGetMyQuestion = &GetMyQuestion;
    entryPoints.dllGetMyResult = &GetMyResult;
    return entryPoints;
}
