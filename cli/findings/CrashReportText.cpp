/*
 * Renders a HostCrash as a phrase, as backtrace lines or as JSON. The frames are taken in the
 * order given, with the first as the place of the crash. The text functions accept a missing crash
 * and return nothing for it, while crashJson needs a real one.
 */
#include "CrashReportText.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

QString hex(std::uint64_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

} // namespace

QString crashPlacePhrase(const std::optional<HostCrash> &crash)
{
    if (!crash)
        return QString();
    QString phrase;
    // Tests whether an address was reported, not its value, so a null access still shows as 0x0.
    if (crash->faultAddress)
        phrase += QStringLiteral(", fault address ") + hex(*crash->faultAddress);
    if (!crash->frames.isEmpty())
        phrase += QStringLiteral(", in ") + crash->frames.first().text();
    return phrase;
}

QString namedFramePhrase(const std::optional<HostCrash> &crash)
{
    if (!crash || crash->frames.isEmpty() || crash->frames.first().function.isEmpty())
        return QString();
    return QStringLiteral(", in ") + crash->frames.first().text();
}

QStringList crashBacktraceLines(const std::optional<HostCrash> &crash, const QString &library)
{
    QStringList lines;
    if (!crash)
        return lines;
    const QList<StackFrame> &frames = crash->frames;
    // A Windows module's frames name it as Wine maps it, in any case.
    const QString fileName = moduleFileName(library);
    // Starts at all frames, so that with no frame of the library, or no library name, nothing is
    // folded.
    qsizetype shown = frames.size();
    // Searches from the outermost frame inwards, so that host frames lying between two frames of
    // the module stay visible. With 22 frames and the module last seen at #2, three are shown and
    // 19 folded.
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        if (!fileName.isEmpty() && moduleFileName(frames[i].module).compare(fileName, Qt::CaseInsensitive) == 0) {
            shown = i + 1;
            break;
        }
    }
    for (qsizetype i = 0; i < shown; ++i)
        lines << QStringLiteral("#%1 %2").arg(i).arg(frames[i].text());
    const qsizetype folded = frames.size() - shown;
    if (folded > 0)
        lines << QStringLiteral("\u2026 %1 frame%2 of the item host").arg(folded).arg(QLatin1String(folded == 1 ? "" : "s"));
    return lines;
}

QJsonObject crashJson(const HostCrash &crash)
{
    QJsonArray backtrace;
    for (const StackFrame &frame : crash.frames) {
        // The offset means something only with a module, and the line only with a file, so each
        // pair becomes null together.
        QJsonObject entry{
            {"address", hex(frame.address)},
            {"module", frame.module.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(frame.module)},
            {"offset", frame.module.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(hex(frame.moduleOffset))},
            {"function", frame.function.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(frame.function)},
            {"file", frame.file.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(frame.file)},
            {"line", frame.file.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(frame.line)},
        };
        backtrace.append(entry);
    }
    // JSON numbers are doubles in Qt, hence the conversion of the code; addresses go out as hex
    // strings, which keep all 64 bits.
    return QJsonObject{
        {"code", double(crash.code)},
        {"faultAddress", crash.faultAddress ? QJsonValue(hex(*crash.faultAddress)) : QJsonValue(QJsonValue::Null)},
        {"place", crash.frames.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(crash.frames.first().text())},
        {"backtrace", backtrace},
    };
}
