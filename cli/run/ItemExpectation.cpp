/*
 * Turns a line such as GetMyResult = 1 into a getter, an operator and a typed value, and compares
 * that with the values of a finished run. parseItemExpectation looks the getter up in kGetters,
 * whose isText flag decides which operators and what kind of value are accepted. checkExpectation
 * trusts that flag to choose between textOf and numberOf, so the table and those two lookups have
 * to stay in step.
 */
#include "ItemExpectation.h"

#include "StepWords.h"

#include <algorithm>
#include <array>

namespace {

struct Getter {
    const char *name;
    bool isText;
};

// A text entry is fetched by textOf, the others by numberOf. A new entry needs its own branch
// there as well: without one it falls through to the last return and reads correctAnswer or
// mmodres.
constexpr std::array<Getter, 8> kGetters{{
    {"GetMyQuestion", true},
    {"GetMyScriptForReturn", true},
    {"GetMyReturnIntValue1", false},
    {"GetMyReturnIntValue2", false},
    {"GetMyEntAnswer", true},
    {"GetMyCorrectAnswer", true},
    {"GetMyResult", false},
    {"PrepareAndShowModal", false},
}};

QString getterNames()
{
    QStringList names;
    for (const Getter &getter : kGetters)
        names << QLatin1String(getter.name);
    return names.join(QStringLiteral(", "));
}

// Expects a text getter that the table lists; the last return stands for GetMyCorrectAnswer. The
// pointer leads into outcome and is good only as long as outcome lives.
const HostText *textOf(const QString &getter, const IsolatedRunOutcome &outcome)
{
    const RunValues &v = outcome.values;
    if (getter == QLatin1String("GetMyQuestion"))
        return &v.question;
    if (getter == QLatin1String("GetMyScriptForReturn"))
        return &v.scriptForReturn;
    if (getter == QLatin1String("GetMyEntAnswer"))
        return &v.entAnswer;
    return &v.correctAnswer;
}

// The last return stands for PrepareAndShowModal, whose number is the call's own return value and
// not a getter's.
std::int32_t numberOf(const QString &getter, const IsolatedRunOutcome &outcome)
{
    const RunValues &v = outcome.values;
    if (getter == QLatin1String("GetMyReturnIntValue1"))
        return v.returnIntValue1;
    if (getter == QLatin1String("GetMyReturnIntValue2"))
        return v.returnIntValue2;
    if (getter == QLatin1String("GetMyResult"))
        return v.result;
    return outcome.mmodres;
}

} // namespace

std::optional<ItemExpectation> parseItemExpectation(const QString &text, QString *error)
{
    // Returns nullopt itself, so that a check can set the reason and leave in one statement. A
    // caller that wants no reason may pass a null error.
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString wordsError;
    const std::optional<QList<StepWord>> words = splitStepWords(text, &wordsError);
    if (!words)
        return failed(wordsError);
    // A quoted word is a value, so "GetMyResult" in quotes is refused here although its text is a
    // getter's name.
    if (words->isEmpty() || words->first().quoted)
        return failed(QStringLiteral("expected a getter (%1)").arg(getterNames()));
    ItemExpectation expectation;
    expectation.text = text;
    expectation.getter = words->first().text;
    const auto getter = std::find_if(kGetters.begin(), kGetters.end(), [&](const Getter &g) {
        return expectation.getter == QLatin1String(g.name);
    });
    if (getter == kGetters.end())
        return failed(QStringLiteral("%1 is no getter (%2)").arg(expectation.getter, getterNames()));
    expectation.isText = getter->isText;
    if (words->size() < 2 || words->at(1).quoted)
        return failed(QStringLiteral("expected =, != or ~ after %1").arg(expectation.getter));
    const QString op = words->at(1).text;
    if (op == QLatin1String("="))
        expectation.op = ItemExpectation::Op::Equals;
    else if (op == QLatin1String("!="))
        expectation.op = ItemExpectation::Op::NotEquals;
    else if (op == QLatin1String("~") && expectation.isText)
        expectation.op = ItemExpectation::Op::Contains;
    else if (op == QLatin1String("~"))
        return failed(QStringLiteral("~ compares texts; %1 gives an integer (use = or !=)").arg(expectation.getter));
    else
        return failed(QStringLiteral("expected =, != or ~ after %1, not %2").arg(expectation.getter, op));
    // Counted only after the operator is known to be good, so a wrong operator is reported first.
    // GetMyResult = 1 2 splits into four words and ends here.
    if (words->size() != 3)
        return failed(words->size() < 3 ? QStringLiteral("expected a value after %1").arg(op)
                                        : QStringLiteral("unexpected words after the value"));
    const StepWord &value = words->at(2);
    if (expectation.isText) {
        if (!value.quoted)
            return failed(QStringLiteral("%1 gives a text: put the value in quotes").arg(expectation.getter));
        expectation.textValue = value.text;
    } else {
        // The quotes are tested apart from the number, because the text of "1" converts well. A
        // value beyond 32 bits, such as 2147483648, fails the conversion.
        bool number = false;
        expectation.intValue = value.text.toInt(&number);
        if (!number || value.quoted)
            return failed(QStringLiteral("%1 gives an integer, not %2")
                              .arg(expectation.getter, value.quoted ? quotedStepText(value.text) : value.text));
    }
    return expectation;
}

ExpectationCheck checkExpectation(const ItemExpectation &expectation, const IsolatedRunOutcome &outcome)
{
    ExpectationCheck check;
    const bool negated = expectation.op == ItemExpectation::Op::NotEquals;
    if (expectation.isText) {
        const HostText *text = textOf(expectation.getter, outcome);
        check.actual = text->state == IHP_TEXT_NULL ? QStringLiteral("a null text") : quotedStepText(text->text);
        check.expected = expectation.op == ItemExpectation::Op::Contains
            ? QStringLiteral("a text holding %1").arg(quotedStepText(expectation.textValue))
            : quotedStepText(expectation.textValue);
        if (expectation.op == ItemExpectation::Op::Contains)
            check.met = text->text.contains(expectation.textValue);
        else
            check.met = (text->state != IHP_TEXT_NULL && text->text == expectation.textValue) != negated;
    } else {
        const std::int32_t actual = numberOf(expectation.getter, outcome);
        check.actual = QString::number(actual);
        check.expected = QString::number(expectation.intValue);
        // Comparing with negated flips the result for !=. With 2 from the run, GetMyResult != 1
        // gives false != true, so it is met.
        check.met = (actual == expectation.intValue) != negated;
    }
    if (negated)
        check.expected = QStringLiteral("anything but ") + check.expected;
    return check;
}
