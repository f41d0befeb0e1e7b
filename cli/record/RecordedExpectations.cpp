/*
 * Turns what a finished run gave back into lines of the form "name = value", in a fixed order that
 * starts with PrepareAndShowModal. Numbers are written as they are, so a result of 3 becomes
 * "GetMyResult = 3". A text that did not arrive whole gets no line; whyNotWhole words the reason
 * for notes, which may be null.
 */
#include "RecordedExpectations.h"

#include "StepWords.h"

namespace {

// A state without a case of its own is reported by its number, so a newly added one still yields a
// readable note.
QString whyNotWhole(std::uint32_t state)
{
    switch (state) {
    case IHP_TEXT_NULL:
        return QStringLiteral("a null pointer");
    case IHP_TEXT_UNTERMINATED:
        return QStringLiteral("no terminator");
    case IHP_TEXT_ON_STACK:
        return QStringLiteral("it lay on the call's stack");
    case IHP_TEXT_CHANGED:
        return QStringLiteral("it changed when read again");
    }
    return QStringLiteral("state %1").arg(state);
}

} // namespace

QStringList recordedExpectations(const IsolatedRunOutcome &outcome, QStringList *notes)
{
    const RunValues &v = outcome.values;
    QStringList expectations;
    const auto number = [&](const char *getter, std::int32_t value) {
        expectations << QStringLiteral("%1 = %2").arg(QLatin1String(getter)).arg(value);
    };
    const auto text = [&](const char *getter, const HostText &value) {
        if (value.isOk()) {
            // Both values go into a single arg() call, which replaces the markers in one pass; a
            // "%1" inside the module's text therefore stays as it is.
            expectations << QStringLiteral("%1 = %2").arg(QLatin1String(getter), quotedStepText(value.text));
        } else if (notes) {
            *notes << QStringLiteral("%1 gave no whole text (%2): no expectation of it")
                          .arg(QLatin1String(getter), whyNotWhole(value.state));
        }
    };
    // What the item came to first, then what it reports.
    number("PrepareAndShowModal", outcome.mmodres);
    number("GetMyResult", v.result);
    text("GetMyEntAnswer", v.entAnswer);
    number("GetMyReturnIntValue1", v.returnIntValue1);
    number("GetMyReturnIntValue2", v.returnIntValue2);
    text("GetMyQuestion", v.question);
    text("GetMyCorrectAnswer", v.correctAnswer);
    text("GetMyScriptForReturn", v.scriptForReturn);
    return expectations;
}
