/*
 * Writes a check's result as JSON and reads it back, using the same keys on both sides. Empty
 * lists of pictures and returned values are left out when writing, and the reader takes an absent
 * list for an empty one, so both directions agree. Broken JSON, a document that is no object and
 * an unknown status clear ok; other absent or mistyped fields just read as empty, 0 or false. A
 * new field has to be added to both functions or it is lost on the way.
 */
#include "CheckResultJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Compares with the words checkStatusText gives, so they are spelled in one place; a new status
// must join this list. It only ever clears ok, so the caller sets it first. An unknown word yields
// Failed, so that a damaged result cannot pass.
CheckStatus statusFromText(const QString &text, bool *ok)
{
    for (CheckStatus status : {CheckStatus::Passed, CheckStatus::Failed, CheckStatus::NotApplicable}) {
        if (checkStatusText(status) == text)
            return status;
    }
    *ok = false;
    return CheckStatus::Failed;
}

} // namespace

QByteArray checkResultToJson(const CheckResult &result)
{
    QJsonArray leftovers;
    for (const LeftoverProcess &process : result.leftovers)
        leftovers.append(QJsonObject{{QStringLiteral("pid"), process.pid}, {QStringLiteral("command"), process.command}});
    QJsonObject object{
        {QStringLiteral("status"), checkStatusText(result.status)},
        {QStringLiteral("reason"), result.reason},
        {QStringLiteral("notes"), QJsonArray::fromStringList(result.notes)},
        {QStringLiteral("startError"), result.startError},
        {QStringLiteral("startErrorMessage"), result.startErrorMessage},
        {QStringLiteral("hostFailed"), result.hostFailed},
        {QStringLiteral("leftovers"), leftovers},
    };
    if (!result.pictures.isEmpty()) {
        QJsonArray pictures;
        // JSON holds text only, so the PNG bytes travel as base64, for which Latin-1 is enough.
        for (const CheckPicture &picture : result.pictures)
            pictures.append(QJsonObject{{QStringLiteral("ending"), picture.ending},
                                        {QStringLiteral("width"), picture.width},
                                        {QStringLiteral("height"), picture.height},
                                        {QStringLiteral("moment"), picture.moment},
                                        {QStringLiteral("png"), QString::fromLatin1(picture.png.toBase64())}});
        object.insert(QStringLiteral("pictures"), pictures);
    }
    if (!result.returned.isEmpty()) {
        QJsonArray returned;
        for (const CheckReturned &values : result.returned)
            returned.append(QJsonObject{{QStringLiteral("ending"), values.ending},
                                        {QStringLiteral("lines"), QJsonArray::fromStringList(values.lines)},
                                        {QStringLiteral("missing"), values.missing}});
        object.insert(QStringLiteral("returned"), returned);
    }
    // The compact form is a single line; line breaks inside the texts are escaped.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A result comes back even when the input is bad, so callers must look at ok before using it.
CheckResult checkResultFromJson(const QByteArray &json, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    *ok = error.error == QJsonParseError::NoError && document.isObject();
    // Empty after a failed parse, so the reads below find nothing and need no early return.
    const QJsonObject object = document.object();
    CheckResult result;
    // Has to come after ok is set above: in the other order, an unknown status would be forgotten.
    result.status = statusFromText(object.value(QStringLiteral("status")).toString(), ok);
    result.reason = object.value(QStringLiteral("reason")).toString();
    for (const QJsonValue &note : object.value(QStringLiteral("notes")).toArray())
        result.notes << note.toString();
    result.startError = object.value(QStringLiteral("startError")).toInt();
    result.startErrorMessage = object.value(QStringLiteral("startErrorMessage")).toString();
    result.hostFailed = object.value(QStringLiteral("hostFailed")).toBool();
    for (const QJsonValue &process : object.value(QStringLiteral("leftovers")).toArray())
        result.leftovers << LeftoverProcess{process[QStringLiteral("pid")].toInteger(),
                                            process[QStringLiteral("command")].toString()};
    for (const QJsonValue &value : object.value(QStringLiteral("pictures")).toArray()) {
        const QJsonObject picture = value.toObject();
        // Filled by position, with the PNG second, which is not the order the keys are written in.
        result.pictures << CheckPicture{picture.value(QStringLiteral("ending")).toString(),
                                        QByteArray::fromBase64(picture.value(QStringLiteral("png")).toString().toLatin1()),
                                        picture.value(QStringLiteral("width")).toInt(),
                                        picture.value(QStringLiteral("height")).toInt(),
                                        picture.value(QStringLiteral("moment")).toString()};
    }
    for (const QJsonValue &value : object.value(QStringLiteral("returned")).toArray()) {
        // Built with no lines at first; the loop below adds them in their order.
        CheckReturned values{value[QStringLiteral("ending")].toString(), {}, value[QStringLiteral("missing")].toString()};
        for (const QJsonValue &line : value[QStringLiteral("lines")].toArray())
            values.lines << line.toString();
        result.returned << values;
    }
    return result;
}
