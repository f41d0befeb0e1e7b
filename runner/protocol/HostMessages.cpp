/*
 * Turns call numbers and crash frames into readable names. StackFrame::text() builds on place(),
 * which shortens the module's path with moduleFileName(); empty fields choose the shorter forms.
 */
#include "HostMessages.h"

#include <algorithm>

QString moduleFileName(const QString &path)
{
    // lastIndexOf() gives -1 when a separator is absent, so the later of the two wins, and a bare
    // name yields -1 + 1 = 0 and is returned whole. A path that ends in a separator gives an empty
    // name.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QString StackFrame::place() const
{
    if (module.isEmpty())
        return QStringLiteral("0x") + QString::number(address, 16);
    return moduleFileName(module) + QStringLiteral("+0x") + QString::number(moduleOffset, 16);
}

QString StackFrame::text() const
{
    QString out;
    if (!function.isEmpty())
        out = function + QStringLiteral(" (") + place() + QLatin1Char(')');
    else
        out = place();
    if (!file.isEmpty())
        out += QLatin1Char(' ') + file + QLatin1Char(':') + QString::number(line);
    return out;
}

QString entryPointName(int ihpCall)
{
    switch (ihpCall) {
    case IHP_CALL_PrepareStartT:
        return QStringLiteral("PrepareStartT");
    case IHP_CALL_PrepareAndShowModal:
        return QStringLiteral("PrepareAndShowModal");
    case IHP_CALL_DestroyMyDLGForm:
        return QStringLiteral("DestroyMyDLGForm");
    case IHP_CALL_GetMyQuestion:
        return QStringLiteral("GetMyQuestion");
    case IHP_CALL_GetMyScriptForReturn:
        return QStringLiteral("GetMyScriptForReturn");
    case IHP_CALL_GetMyReturnIntValue1:
        return QStringLiteral("GetMyReturnIntValue1");
    case IHP_CALL_GetMyReturnIntValue2:
        return QStringLiteral("GetMyReturnIntValue2");
    case IHP_CALL_GetMyEntAnswer:
        return QStringLiteral("GetMyEntAnswer");
    case IHP_CALL_GetMyCorrectAnswer:
        return QStringLiteral("GetMyCorrectAnswer");
    case IHP_CALL_GetMyResult:
        return QStringLiteral("GetMyResult");
    // Callers take the empty string to mean "no entry point" and supply their own word.
    default:
        return QString();
    }
}
