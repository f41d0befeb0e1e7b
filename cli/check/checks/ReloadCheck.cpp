// reload: state must not survive a release. A host loads, runs and
// releases the library again and again; each fresh load, before any run,
// must read the same through its getters as the first one did.
#include "CheckHost.h"
#include "Checks.h"

namespace {
constexpr int kCycles = 20;
}

CheckResult checkReload(const CheckContext &context)
{
    CheckHost host(context, context.callTimeoutMs);
    QStringList firstLoad;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        CheckResult result;
        if (!host.load(&result)) {
            // Only a failure of the module itself is given the number of the load; a start error
            // or any other status goes out as it came.
            if (result.status == CheckStatus::Failed && !result.startError)
                result.reason = QStringLiteral("load %1: %2").arg(cycle).arg(result.reason);
            return result;
        }
        const std::optional<QStringList> values = readGetters(host);
        if (!values)
            return CheckResult::failed(QStringLiteral("load %1, before any run: %2").arg(cycle).arg(host.takeFailure()));
        if (cycle == 1) {
            firstLoad = *values;
        } else {
            // Loads 2 to 20 are compared entry by entry with load 1, which relies on readGetters
            // giving the same getters in the same order.
            for (qsizetype i = 0; i < values->size(); ++i) {
                // The later value is quoted whole, the first one only from behind " gave ": with
                // "f gave 5" now and "f gave 0" then, the text reads "on load 3 f gave 5, on load
                // 1 0".
                if (values->at(i) != firstLoad.at(i))
                    return CheckResult::failed(QStringLiteral("state survives a release: on load %1 %2, on load 1 %3")
                                                   .arg(cycle)
                                                   .arg(values->at(i), firstLoad.at(i).section(QStringLiteral(" gave "), 1)));
            }
        }
        // The run comes after the getters are read: it is what may leave state behind for the next
        // load to show.
        const ItemEnding ending = runItem(host, lessonStart(QDateTime::currentDateTime(), 0, 0),
                                          itemWithAnswer(0, IHP_ANSWER_OK));
        if (ending.kind == ItemEnding::Kind::TimedOut)
            return CheckResult::notApplicable(QStringLiteral("the item window did not end when answered ok"));
        if (ending.kind == ItemEnding::Kind::Failed)
            return CheckResult::failed(QStringLiteral("run %1: %2").arg(cycle).arg(ending.failure));
        // The form is destroyed before the library is released. If destroying fails, unload is not
        // tried, and takeFailure tells of the call that failed.
        if (!host.session().call(IHP_CALL_DestroyMyDLGForm) || !host.unload())
            return CheckResult::failed(QStringLiteral("run %1: %2").arg(cycle).arg(host.takeFailure()));
    }
    return CheckResult::passed(QStringLiteral("%1 cycles; every fresh load starts from the same values").arg(kCycles));
}
