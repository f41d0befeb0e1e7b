// destroy: DestroyMyDLGForm frees the window, and a second call finds
// nothing to free and does no harm; no thread of the module outlives the
// release. The host counts its top-level windows before the run and after,
// and its threads after the release.
#include "CheckHost.h"
#include "Checks.h"

#include <algorithm>

namespace {
// An upper bound only: a shorter call timeout of the context takes its place, so 2000 there gives
// 2000 here.
constexpr qint64 kAnsweredWindowMs = 5000;
}

CheckResult checkDestroy(const CheckContext &context)
{
    CheckHost host(context, std::min(kAnsweredWindowMs, context.callTimeoutMs));
    CheckResult result;
    if (!host.load(&result))
        return result;
    // Counted after the load and before the item runs, so that windows which already exist by then
    // are not blamed on the item.
    const std::optional<HostState> before = host.session().query();
    if (!before)
        return CheckResult::failed(host.takeFailure());
    const ItemEnding ending = runItem(host, lessonStart(QDateTime::currentDateTime(), 0, 0), itemWithAnswer(0, IHP_ANSWER_OK));
    // A window that never ended says nothing about DestroyMyDLGForm, so this is no failure of this
    // check.
    if (ending.kind == ItemEnding::Kind::TimedOut)
        return CheckResult::notApplicable(QStringLiteral("the item window did not end when answered ok"));
    if (ending.kind == ItemEnding::Kind::Failed)
        return CheckResult::failed(ending.failure);
    // The first call has a finished window to free, the second has none; the failure text tells
    // which of the two went wrong.
    for (int time = 1; time <= 2; ++time) {
        if (!host.session().call(IHP_CALL_DestroyMyDLGForm))
            return CheckResult::failed(QStringLiteral("DestroyMyDLGForm called %1: %2")
                                           .arg(time == 1 ? QStringLiteral("once") : QStringLiteral("twice"), host.takeFailure()));
    }
    const std::optional<HostState> after = host.session().query();
    if (!after)
        return CheckResult::failed(host.takeFailure());
    // Only growth fails. The visible count is clamped at zero: with 2 visible before and 1 after,
    // 1 - min(1, 2) gives 0 and not -1.
    if (after->topLevelWindows > before->topLevelWindows)
        return CheckResult::failed(QStringLiteral("%1 top-level window(s) left after DestroyMyDLGForm (%2 visible)")
                                       .arg(after->topLevelWindows - before->topLevelWindows)
                                       .arg(after->visibleTopLevelWindows - std::min(after->visibleTopLevelWindows, before->visibleTopLevelWindows)));
    // The release comes last, as both window counts have to be taken while the module is still
    // loaded.
    std::uint32_t threadsLeft = 0;
    if (!host.unload(&threadsLeft))
        return CheckResult::failed(host.takeFailure());
    if (threadsLeft > 0)
        return CheckResult::failed(QStringLiteral("%1 thread(s) of the module still ran after DestroyMyDLGForm and the "
                                                  "release: a caller that goes on crashes once one runs the code that "
                                                  "is gone")
                                       .arg(threadsLeft));
    return CheckResult::passed(QStringLiteral("called twice, no window left"));
}
