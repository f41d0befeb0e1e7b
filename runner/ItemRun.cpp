/*
 * Takes one item through a module and reports the outcome line by line to a sink. The entry points
 * are called without null checks, so the caller must have resolved them all. The module's texts
 * are copied as they are read, so the sink never sees module memory.
 */
#include "ItemRun.h"

QString outcomeLine(std::int32_t mmodres)
{
    switch (mmodres) {
    case ITEM_RESULT_DONE:
        return QStringLiteral("OK - \"Готово\"");
    case ITEM_RESULT_DONT_KNOW:
        return QStringLiteral("Cancel - \"Не знаю\"");
    case ITEM_RESULT_LEAVE_TEST:
        return QStringLiteral("Ignore - \"Выйти из теста\"");
    default:
        // An unknown value gives an empty line, and the report keeps its length.
        return QString();
    }
}

void writeRunReport(std::int32_t mmodres, const ItemEntryPoints &module, const LogLineSink &addLine)
{
    // One outcome line, seven pairs of name and value, and a closing rule: 1 + 14 + 1 = 16 lines.
    addLine(outcomeLine(mmodres));
    addLine(QStringLiteral("GetMyQuestion:"));
    addLine(textFromItemChars(module.dllGetMyQuestion()));
    addLine(QStringLiteral("GetMyScriptForReturn:"));
    addLine(textFromItemChars(module.dllGetMyScriptForReturn()));
    addLine(QStringLiteral("GetMyReturnIntValue1:"));
    addLine(QString::number(module.dllGetMyReturnIntValue1()));
    addLine(QStringLiteral("GetMyReturnIntValue2:"));
    addLine(QString::number(module.dllGetMyReturnIntValue2()));
    addLine(QStringLiteral("GetMyEntAnswer:"));
    addLine(textFromItemChars(module.dllGetMyEntAnswer()));
    addLine(QStringLiteral("GetMyCorrectAnswer:"));
    addLine(textFromItemChars(module.dllGetMyCorrectAnswer()));
    addLine(QStringLiteral("GetMyResult:"));
    addLine(QString::number(module.dllGetMyResult()));
    addLine(QStringLiteral("-------------------------"));
}

std::int32_t runItem(const ItemEntryPoints &module, const RunRecords &run, const LogLineSink &addLine)
{
    module.dllPrepareStartT(run.sr);
    const std::int32_t mmodres = module.dllPrepareAndShowModal(run.rpch.rec);
    // Written before the window is destroyed, the order the module interface prescribes for
    // getters.
    writeRunReport(mmodres, module, addLine);
    module.dllDestroyMyDLGForm();
    // Saved from before the cleanup, because DestroyMyDLGForm has a return value of its own.
    return mmodres;
}
