/*
 * Turns check outcomes into a text, JSON or JUnit report, and packs a single result as JSON to be
 * read back in another process. The text and JSON reports take their totals from one count, so
 * they agree for the same outcomes. Both, and the packed result, spell a status with
 * checkStatusText, and reading matches against those same words. Nothing is kept between calls;
 * only the JUnit path touches the disk.
 */
#include "CheckReport.h"

#include "JUnitXml.h"
#include "RunOutput.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Finds the status by comparing with what checkStatusText writes, so the two directions cannot
// drift apart. A new status must join the list below, or its results are refused on reading. ok is
// only ever cleared here, never set, so the caller has to give it a value first.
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

CheckSummary summarize(const QList<CheckOutcome> &outcomes)
{
    CheckSummary summary;
    for (const CheckOutcome &outcome : outcomes) {
        // There is no default branch: a status without a case of its own would be missing from all
        // three totals.
        switch (outcome.result.status) {
        case CheckStatus::Passed:
            ++summary.passed;
            break;
        case CheckStatus::Failed:
            ++summary.failed;
            break;
        case CheckStatus::NotApplicable:
            ++summary.notApplicable;
            break;
        }
    }
    return summary;
}

QString checkReportText(const QList<CheckOutcome> &outcomes)
{
    QString text;
    for (const CheckOutcome &outcome : outcomes) {
        // Both strings go into a single arg call, which fills the places in one pass, so a "%2"
        // inside a check's name is not taken for a place to fill.
        text += QStringLiteral("%1: %2").arg(outcome.name, checkStatusText(outcome.result.status));
        if (!outcome.result.reason.isEmpty())
            text += QStringLiteral(" \u2014 ") + outcome.result.reason;
        text += QLatin1Char('\n');
        for (const QString &note : outcome.result.notes)
            text += QStringLiteral("  note: ") + note + QLatin1Char('\n');
    }
    // The totals come last, and are printed even for an empty list, as three zeros. Two passes and
    // one failure give "2 passed, 1 failed, 0 not applicable".
    const CheckSummary summary = summarize(outcomes);
    text += QStringLiteral("%1 passed, %2 failed, %3 not applicable\n")
                .arg(summary.passed)
                .arg(summary.failed)
                .arg(summary.notApplicable);
    return text;
}

QJsonArray checkOutcomesJson(const QList<CheckOutcome> &outcomes)
{
    QJsonArray checks;
    for (const CheckOutcome &outcome : outcomes) {
        // Reason and notes are written even when empty, so a reader finds the same keys in every
        // check. Milliseconds become fractional seconds: 1500 is written as 1.5.
        checks.append(QJsonObject{
            {QStringLiteral("name"), outcome.name},
            {QStringLiteral("status"), checkStatusText(outcome.result.status)},
            {QStringLiteral("reason"), outcome.result.reason},
            {QStringLiteral("notes"), QJsonArray::fromStringList(outcome.result.notes)},
            {QStringLiteral("seconds"), outcome.durationMs / 1000.0},
        });
    }
    return checks;
}

// exitCode is the caller's decision and is copied as given; it is not worked out from the
// outcomes, so it can be nonzero without a failed check.
QByteArray checkReportJson(const QString &library, HostKind hostKind, const QList<CheckOutcome> &outcomes,
                           int exitCode)
{
    const CheckSummary summary = summarize(outcomes);
    const QJsonObject report{
        {QStringLiteral("library"), library},
        {QStringLiteral("host"), hostKindName(hostKind)},
        {QStringLiteral("checks"), checkOutcomesJson(outcomes)},
        {QStringLiteral("passed"), summary.passed},
        {QStringLiteral("failed"), summary.failed},
        {QStringLiteral("notApplicable"), summary.notApplicable},
        {QStringLiteral("exitCode"), exitCode},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

QList<JUnitTestCase> checkJUnitCases(const QString &className, const QList<CheckOutcome> &outcomes)
{
    QList<JUnitTestCase> cases;
    for (const CheckOutcome &outcome : outcomes) {
        JUnitTestCase testCase;
        testCase.className = className;
        testCase.name = outcome.name;
        testCase.seconds = outcome.durationMs / 1000.0;
        // The reason serves as both message and details, whatever the status; the notes go to the
        // case's output, one to a line.
        testCase.message = outcome.result.reason;
        testCase.details = outcome.result.reason;
        testCase.systemOut = outcome.result.notes.join(QLatin1Char('\n'));
        // A passed check matches neither branch and keeps the outcome a new JUnitTestCase starts
        // with.
        if (outcome.result.status == CheckStatus::Failed)
            testCase.outcome = JUnitTestCase::Outcome::Failed;
        else if (outcome.result.status == CheckStatus::NotApplicable)
            testCase.outcome = JUnitTestCase::Outcome::Skipped;
        cases << testCase;
    }
    return cases;
}

bool writeCheckJUnit(const QString &path, const QString &library, const QList<CheckOutcome> &outcomes,
                     QString *error)
{
    // The document carries just the library's file name, without its folders.
    return writeReportFile(path,
                           junitDocument(QStringLiteral("itembench check"), QFileInfo(library).fileName(),
                                         checkJUnitCases(QStringLiteral("itembench.check"), outcomes)),
                           error);
}

bool writeReportFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // Replaced only once complete: a CI job never reads half a file.
    QSaveFile file(path);
    // The steps stop at the first that fails. Until commit succeeds the bytes sit in a temporary
    // file, which QSaveFile drops on an early return, leaving a file already at path as it was.
    // error is written only on failure, but must not be null then.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QByteArray checkResultToJson(const CheckResult &result)
{
    QJsonObject object{
        {QStringLiteral("status"), checkStatusText(result.status)},
        {QStringLiteral("reason"), result.reason},
        {QStringLiteral("notes"), QJsonArray::fromStringList(result.notes)},
        {QStringLiteral("startError"), result.startError},
        {QStringLiteral("startErrorMessage"), result.startErrorMessage},
    };
    // The key is left out when there are no pictures; the reader then gets an empty array from the
    // missing value, so both forms read back the same.
    if (!result.pictures.isEmpty()) {
        QJsonArray pictures;
        // JSON strings hold text, not raw bytes, so the image data travels as base64 and is
        // decoded again in checkResultFromJson.
        for (const CheckPicture &picture : result.pictures)
            pictures.append(QJsonObject{{QStringLiteral("ending"), picture.ending},
                                        {QStringLiteral("width"), picture.width},
                                        {QStringLiteral("height"), picture.height},
                                        {QStringLiteral("png"), QString::fromLatin1(picture.png.toBase64())}});
        object.insert(QStringLiteral("pictures"), pictures);
    }
    // Compact form has no line breaks, so the result stays on one line of the worker's output.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

CheckResult checkResultFromJson(const QByteArray &json, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    *ok = error.error == QJsonParseError::NoError && document.isObject();
    // For broken input or a document that is not an object this is an empty object, so the reads
    // below yield defaults instead of failing. The result returned then means nothing; callers
    // must look at ok first.
    const QJsonObject object = document.object();
    CheckResult result;
    // Has to come after ok is set above: an unknown or absent status clears it, even when the JSON
    // itself is well formed.
    result.status = statusFromText(object.value(QStringLiteral("status")).toString(), ok);
    result.reason = object.value(QStringLiteral("reason")).toString();
    for (const QJsonValue &note : object.value(QStringLiteral("notes")).toArray())
        result.notes << note.toString();
    result.startError = object.value(QStringLiteral("startError")).toInt();
    result.startErrorMessage = object.value(QStringLiteral("startErrorMessage")).toString();
    for (const QJsonValue &value : object.value(QStringLiteral("pictures")).toArray()) {
        const QJsonObject picture = value.toObject();
        result.pictures << CheckPicture{picture.value(QStringLiteral("ending")).toString(),
                                        QByteArray::fromBase64(picture.value(QStringLiteral("png")).toString().toLatin1()),
                                        picture.value(QStringLiteral("width")).toInt(),
                                        picture.value(QStringLiteral("height")).toInt()};
    }
    return result;
}
