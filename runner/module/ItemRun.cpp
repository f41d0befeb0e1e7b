/*
 * Runs one item through its entry points and writes the report of what it returned. Both module
 * getters and values already read are wrapped as callables in a RunReportSource, so a single
 * function fixes the order and wording of the lines. Values are fetched lazily, between one line
 * and the next, so the log shows which getter was being called if a module stops there.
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
    // An unknown value gives an empty text; the report still writes it as its first line, so the
    // number of lines stays the same.
    default:
        return QString();
    }
}

void writeRunReport(std::int32_t mmodres, const RunReportSource &source, const LogLineSink &addLine)
{
    addLine(outcomeLine(mmodres));
    addLine(QStringLiteral("GetMyQuestion:"));
    addLine(source.question());
    addLine(QStringLiteral("GetMyScriptForReturn:"));
    addLine(source.scriptForReturn());
    addLine(QStringLiteral("GetMyReturnIntValue1:"));
    addLine(QString::number(source.returnIntValue1()));
    addLine(QStringLiteral("GetMyReturnIntValue2:"));
    addLine(QString::number(source.returnIntValue2()));
    addLine(QStringLiteral("GetMyEntAnswer:"));
    addLine(source.entAnswer());
    addLine(QStringLiteral("GetMyCorrectAnswer:"));
    addLine(source.correctAnswer());
    addLine(QStringLiteral("GetMyResult:"));
    addLine(QString::number(source.result()));
    addLine(QStringLiteral("-------------------------"));
}

void writeRunReport(std::int32_t mmodres, const ItemEntryPoints &module, const LogLineSink &addLine)
{
    // The outer lambda only stores the getter; the module is called when the report asks for the
    // value. The getters must not be null by then.
    auto text = [](ItemTextFn getter) { return [getter] { return textFromItemChars(getter()); }; };
    writeRunReport(mmodres,
                   RunReportSource{text(module.dllGetMyQuestion), text(module.dllGetMyScriptForReturn),
                                   module.dllGetMyReturnIntValue1, module.dllGetMyReturnIntValue2,
                                   text(module.dllGetMyEntAnswer), text(module.dllGetMyCorrectAnswer),
                                   module.dllGetMyResult},
                   addLine);
}

void writeRunReport(std::int32_t mmodres, const RunValues &values, const LogLineSink &addLine)
{
    // A null text carries no units, so it reads as empty.
    auto text = [](const HostText &value) { return [&value] { return value.text; }; };
    // Numbers are captured by value because the parameter is gone once this lambda returns. The
    // texts above are captured by reference, which holds because values outlives the report.
    auto number = [](std::int32_t value) { return [value] { return value; }; };
    writeRunReport(mmodres,
                   RunReportSource{text(values.question), text(values.scriptForReturn),
                                   number(values.returnIntValue1), number(values.returnIntValue2),
                                   text(values.entAnswer), text(values.correctAnswer), number(values.result)},
                   addLine);
}

std::int32_t runItem(const ItemEntryPoints &module, const RunRecords &run, const LogLineSink &addLine)
{
    // The start record goes in before the window is shown, and the next call returns only with the
    // value that ended it.
    module.dllPrepareStartT(run.sr);
    const std::int32_t mmodres = module.dllPrepareAndShowModal(run.rpch.rec);
    writeRunReport(mmodres, module, addLine);
    // Comes after the report, since the getters are asked about the form that this call destroys.
    module.dllDestroyMyDLGForm();
    return mmodres;
}
