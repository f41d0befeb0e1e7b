// processes: nothing a module starts may outlive its host. Each check's
// worker adopts the orphans of its hosts and, once the check is over, ends
// whatever of the module still runs, even a process in a session of its
// own; this check runs one item of its own and gathers what every check found.
#include "CheckHost.h"
#include "Checks.h"

#include <algorithm>

namespace {
constexpr qint64 kAnsweredWindowMs = 5000;
}

CheckResult checkProcesses(const CheckContext &context)
{
    CheckHost host(context, std::min(kAnsweredWindowMs, context.callTimeoutMs));
    CheckResult result;
    if (!host.load(&result))
        return result;
    const ItemEnding ending = runItem(host, lessonStart(QDateTime::currentDateTime(), 0, 0), itemWithAnswer(0, IHP_ANSWER_OK));
    if (ending.kind == ItemEnding::Kind::Ended
        && (!readGetters(host) || !host.session().call(IHP_CALL_DestroyMyDLGForm) || !host.unload()))
        host.takeFailure(); // another check's to judge; only what is left running counts here
    return CheckResult::passed(QStringLiteral("no process of the module outlived its host"));
}

void reportLeftoverProcesses(QList<CheckOutcome> &outcomes)
{
    const auto processes = std::find_if(outcomes.begin(), outcomes.end(),
                                        [](const CheckOutcome &outcome) { return outcome.name == QLatin1String("processes"); });
    QStringList found;
    qsizetype count = 0;
    for (CheckOutcome &outcome : outcomes) {
        const QList<LeftoverProcess> &leftovers = outcome.result.leftovers;
        if (leftovers.isEmpty())
            continue;
        count += leftovers.size();
        const QString text = QStringLiteral("%1 after the %2 check: %3")
                                 .arg(processCount(leftovers.size()), outcome.name, processListText(leftovers, 3));
        found << text;
        if (processes == outcomes.end())
            outcome.result.notes << QStringLiteral("left running, now ended: ") + text;
    }
    if (found.isEmpty() || processes == outcomes.end() || processes->result.startError)
        return;
    CheckResult &result = processes->result;
    const QStringList notes = result.notes;
    result = CheckResult::failed(QStringLiteral("the module left %1 running after its host ended, now ended: %2")
                                     .arg(processCount(count), found.join(QStringLiteral("; "))));
    result.notes = notes;
}
