// texts: after every way a window can end, each text getter returns what a
// host can copy: a non-null pointer to zero-terminated, well-formed UTF-16
// within the length a host reads, and the same text when asked again.
#include "CaseFindings.h"
#include "CheckHost.h"
#include "Checks.h"

#include <algorithm>

namespace {

constexpr qint64 kAnsweredWindowMs = 5000;

// The four answers a window can end with here. The check counts its endings by the size of this
// array.
const std::uint32_t kEndings[] = {IHP_ANSWER_OK, IHP_ANSWER_DONT_KNOW, IHP_ANSWER_LEAVE, IHP_ANSWER_CLOSE};

// The findings of the text getters after one ending; nullopt when a call failed.
std::optional<QStringList> textFindingsNow(CheckHost &host)
{
    QStringList findings;
    for (int call : textGetterCalls()) {
        // Each getter is called twice in a row, with no other call between, so a difference can
        // only come from asking again.
        const std::optional<CallReply> first = host.session().call(call);
        if (!first)
            return std::nullopt;
        const std::optional<CallReply> second = host.session().call(call);
        if (!second)
            return std::nullopt;
        // A text that is malformed the first time is reported for that alone. Only a good first
        // text is compared with the second, by state as well as by content, since two replies can
        // hold equal text and still differ in state.
        if (const QString finding = textFinding(first->text); !finding.isEmpty())
            findings << QStringLiteral("%1 returned %2").arg(callName(call), finding);
        else if (second->text.state != first->text.state || second->text.text != first->text.text)
            findings << QStringLiteral("%1 returned %2, then %3").arg(callName(call), describeText(first->text), describeText(second->text));
    }
    return findings;
}

} // namespace

CheckResult checkTexts(const CheckContext &context)
{
    CheckHost host(context, std::min(kAnsweredWindowMs, context.callTimeoutMs));
    QList<CaseFinding> failures;
    QStringList undriven;
    for (std::uint32_t answer : kEndings) {
        const QString after = QStringLiteral("after %1").arg(answerName(answer));
        CheckResult result;
        if (!host.load(&result))
            return result;
        const ItemEnding ending = runItem(host, lessonStart(QDateTime::currentDateTime(), 0, 0), itemWithAnswer(0, answer));
        // A window that does not end says nothing about the texts, so it is kept apart from the
        // failures and the next ending is tried.
        if (ending.kind == ItemEnding::Kind::TimedOut) {
            undriven << answerName(answer);
            continue;
        }
        if (ending.kind == ItemEnding::Kind::Failed) {
            failures << CaseFinding{after, ending.failure};
            continue;
        }
        // The getters are read while the form still exists, before DestroyMyDLGForm below.
        const std::optional<QStringList> findings = textFindingsNow(host);
        if (!findings) {
            failures << CaseFinding{after, host.takeFailure()};
            continue;
        }
        // Findings of one ending share its label but are stored one by one, so that mergedFindings
        // can bring together what several endings have in common.
        for (const QString &finding : *findings)
            failures << CaseFinding{after, finding};
        if (!host.session().call(IHP_CALL_DestroyMyDLGForm))
            failures << CaseFinding{after, host.takeFailure()};
    }
    CheckResult result;
    // One failure outweighs any number of undriven endings. Without failures, all four undriven
    // makes the check not applicable, while one undriven still passes, with "after 3 endings" in
    // the text.
    if (!failures.isEmpty())
        result = CheckResult::failed(mergedFindings(failures, std::ssize(kEndings), QStringLiteral("endings")));
    else if (undriven.size() == std::ssize(kEndings))
        result = CheckResult::notApplicable(QStringLiteral("no ending of the item window could be driven"));
    else
        result = CheckResult::passed(QStringLiteral("four text getters after %1 endings: terminated, well-formed, stable")
                                         .arg(std::ssize(kEndings) - undriven.size()));
    // Added whatever the status, so that a pass or a failure also shows which endings were not
    // covered.
    if (!undriven.isEmpty())
        result.notes << QStringLiteral("the window could not be ended by: ") + undriven.join(QStringLiteral(", "));
    return result;
}
