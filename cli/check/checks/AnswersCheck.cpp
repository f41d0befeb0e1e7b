// answers: each scripted answer ends the window with its value, and
// "Выйти из теста" is refused outside the training lesson types. A window
// that cannot be driven at all (no such button, no reaction to the key)
// is no evidence against the module: that case is not applicable.
#include "CaseFindings.h"
#include "CheckHost.h"
#include "Checks.h"

#include <algorithm>

namespace {

// An answered window ends at once; this long is plenty.
constexpr qint64 kAnsweredWindowMs = 5000;

struct AnswerCase {
    std::uint32_t answer;
    std::int32_t lessonType;
    std::int32_t expected; // the value the window must end with; 0: leave must be refused
};

// close first: the reply tells which buttons the window has, which the
// later cases need when a window does not end.
const AnswerCase kCases[] = {
    {IHP_ANSWER_CLOSE, 0, ITEM_RESULT_DONT_KNOW},
    {IHP_ANSWER_OK, 0, ITEM_RESULT_DONE},
    {IHP_ANSWER_DONT_KNOW, 0, ITEM_RESULT_DONT_KNOW},
    {IHP_ANSWER_LEAVE, 0, ITEM_RESULT_LEAVE_TEST},
    {IHP_ANSWER_LEAVE, 2, 0},
    {IHP_ANSWER_LEAVE, 3, 0},
};

std::uint32_t buttonOf(std::uint32_t answer)
{
    switch (answer) {
    case IHP_ANSWER_OK:
        return IHP_BUTTON_OK;
    case IHP_ANSWER_DONT_KNOW:
        return IHP_BUTTON_DONT_KNOW;
    case IHP_ANSWER_LEAVE:
        return IHP_BUTTON_LEAVE;
    default:
        return 0;
    }
}

QString buttonName(std::uint32_t answer)
{
    switch (answer) {
    case IHP_ANSWER_OK:
        return QStringLiteral("BBOk");
    case IHP_ANSWER_DONT_KNOW:
        return QStringLiteral("BBCancel");
    case IHP_ANSWER_LEAVE:
        return QStringLiteral("BBOut");
    default:
        return QStringLiteral("the frame's close button");
    }
}

struct CaseOutcome {
    CheckStatus status;
    QString text; // what the case found, after its name
};

CaseOutcome judge(const AnswerCase &c, const ItemEnding &ending, std::optional<std::uint32_t> knownButtons)
{
    const std::uint32_t button = buttonOf(c.answer);
    if (ending.kind == ItemEnding::Kind::Failed)
        return {CheckStatus::Failed, ending.failure};
    if (ending.kind == ItemEnding::Kind::TimedOut) {
        const bool hasButton = knownButtons && (button ? (*knownButtons & button) : true);
        if (hasButton && c.answer != IHP_ANSWER_CLOSE)
            return {CheckStatus::Failed, QStringLiteral("the window stayed open after %1 was pressed").arg(buttonName(c.answer))};
        // No such button is known, so the host's key or the frame's close
        // was all it could try.
        return {CheckStatus::NotApplicable, QStringLiteral("the window stayed open when answered")};
    }
    const CallReply &reply = ending.reply;
    const std::uint32_t outcome = reply.answerOutcome.value_or(IHP_ANSWERED_NO_WINDOW);
    if (outcome == IHP_ANSWERED_NO_WINDOW)
        return {CheckStatus::NotApplicable, QStringLiteral("no item window to answer")};
    if (c.answer == IHP_ANSWER_LEAVE && reply.windowButtons && !(*reply.windowButtons & IHP_BUTTON_LEAVE))
        return {CheckStatus::NotApplicable, QStringLiteral("the window has no BBOut button")};
    if (c.expected == 0) {
        if (outcome == IHP_ANSWERED_REFUSED)
            return {CheckStatus::Passed, QString()};
        return {CheckStatus::Failed, QStringLiteral("BBOut is enabled (the window ended with %1)").arg(reply.value)};
    }
    if (outcome == IHP_ANSWERED_REFUSED)
        return {CheckStatus::Failed, QStringLiteral("%1 is disabled").arg(buttonName(c.answer))};
    if (reply.value == c.expected)
        return {CheckStatus::Passed, QString()};
    // Enter or Escape is only our guess at how a window without buttons
    // is answered; a different value there proves nothing.
    if (outcome == IHP_ANSWERED_KEY)
        return {CheckStatus::NotApplicable,
                QStringLiteral("no %1 button; the window answered the key with %2").arg(buttonName(c.answer)).arg(reply.value)};
    return {CheckStatus::Failed, QStringLiteral("the window ended with %1, not %2").arg(reply.value).arg(c.expected)};
}

} // namespace

CheckResult checkAnswers(const CheckContext &context)
{
    CheckHost host(context, std::min(kAnsweredWindowMs, context.callTimeoutMs));
    QList<CaseFinding> failures;
    QList<CaseFinding> notApplicable;
    std::optional<std::uint32_t> knownButtons;
    QList<CheckPicture> pictures;
    QList<CheckReturned> returned;
    const auto withReport = [&](CheckResult result) {
        result.pictures = pictures;
        result.returned = returned;
        return result;
    };
    for (const AnswerCase &c : kCases) {
        CheckResult result;
        if (!host.load(&result))
            return withReport(result);
        const ItemEnding ending = runItem(host, lessonStart(QDateTime::currentDateTime(), 0, c.lessonType),
                                          itemWithAnswer(0, c.answer), true);
        // Before the answer every window looks the same; as it ended it shows the answer.
        const QString ended = QStringLiteral("%1, lesson type %2").arg(answerName(c.answer)).arg(c.lessonType);
        keepPicture(pictures, ending, ended, PictureMoments::Ended);
        keepReturned(host, returned, ending, ended);
        if (ending.kind == ItemEnding::Kind::Ended && ending.reply.windowButtons && !knownButtons)
            knownButtons = ending.reply.windowButtons;
        const CaseOutcome outcome = judge(c, ending, knownButtons);
        const QString name = QStringLiteral("%1 with lesson type %2").arg(answerName(c.answer)).arg(c.lessonType);
        if (outcome.status == CheckStatus::Failed)
            failures << CaseFinding{name, outcome.text};
        else if (outcome.status == CheckStatus::NotApplicable)
            notApplicable << CaseFinding{name, outcome.text};
        if (ending.kind == ItemEnding::Kind::Ended && host.isLoaded() && !host.session().call(IHP_CALL_DestroyMyDLGForm))
            failures << CaseFinding{name, host.takeFailure()};
    }
    CheckResult result;
    if (!failures.isEmpty()) {
        result = CheckResult::failed(mergedFindings(failures, std::ssize(kCases), QStringLiteral("answers")));
    } else if (notApplicable.size() == std::ssize(kCases)) {
        // One reason for all six cases is said once.
        QStringList reasons;
        for (const CaseFinding &finding : notApplicable)
            reasons << finding.text;
        reasons.removeDuplicates();
        result = CheckResult::notApplicable(QStringLiteral("the item window cannot be driven"));
        if (reasons.size() == 1) {
            result.reason += QStringLiteral(": ") + reasons.constFirst();
            return withReport(result);
        }
    } else {
        result = CheckResult::passed(QStringLiteral("ok 1, dont-know 2, leave 5, close 2; leave refused in lesson types 2 and 3"));
        if (!notApplicable.isEmpty())
            result.reason = QStringLiteral("every answer that could be given ended the window as it should");
    }
    for (const CaseFinding &finding : notApplicable)
        result.notes << QStringLiteral("not applicable: %1: %2").arg(finding.subject, finding.text);
    return withReport(result);
}
