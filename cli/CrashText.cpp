/*
 * Puts a host's crash into words for three uses: a phrase to append to a sentence, numbered
 * backtrace lines, and a JSON object. All three read the same HostCrash and take its first frame
 * as the place of the crash.
 */
#include "CrashText.h"

#include <QJsonArray>

namespace {

QString hex(std::uint64_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

} // namespace

// Each part begins with a comma, so the phrase can follow a sentence directly and either part may
// be absent. Without a crash, or with neither address nor frames, it is empty.
QString crashPlacePhrase(const std::optional<HostCrash> &crash)
{
    if (!crash)
        return QString();
    QString phrase;
    if (crash->faultAddress)
        phrase += QStringLiteral(", fault address ") + hex(*crash->faultAddress);
    if (!crash->frames.isEmpty())
        phrase += QStringLiteral(", in ") + crash->frames.first().text();
    return phrase;
}

QStringList crashBacktraceLines(const std::optional<HostCrash> &crash)
{
    QStringList lines;
    if (!crash)
        return lines;
    for (qsizetype i = 0; i < crash->frames.size(); ++i)
        lines << QStringLiteral("#%1 %2").arg(i).arg(crash->frames[i].text());
    return lines;
}

QJsonObject crashJson(const HostCrash &crash)
{
    QJsonArray backtrace;
    for (const StackFrame &frame : crash.frames) {
        // Addresses are strings because a JSON number read as a double is exact only up to 2^53.
        // An unknown module or file gives null for its offset or line too, so a 0 is not mistaken
        // for a real one.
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
    return QJsonObject{
        {"code", double(crash.code)},
        {"faultAddress", crash.faultAddress ? QJsonValue(hex(*crash.faultAddress)) : QJsonValue(QJsonValue::Null)},
        {"place", crash.frames.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(crash.frames.first().text())},
        {"backtrace", backtrace},
    };
}
