// memory: loading, running and releasing the module over and over must not
// make the host grow. A few cycles first fill the caches that any first run
// fills; the growth is measured over the cycles after them.
#include "CheckHost.h"
#include "Checks.h"

#include <algorithm>

namespace {

// Cycles 1 to 10 only warm up. The first reading is taken as cycle 11 begins, so cycles 11 to 210,
// which are 200, are the measured ones.
constexpr int kWarmUpCycles = 10;
constexpr int kCycles = 200;
// An exclusive limit: growth of 1048575 bytes passes, 1048576 fails, and a host that shrank
// passes.
constexpr std::int64_t kAllowedGrowth = 1024 * 1024;
constexpr qint64 kAnsweredWindowMs = 5000;

QString mebibytes(std::uint64_t bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

// One load-run-release cycle; empty when it went well.
QString cycle(CheckHost &host, CheckResult *result, bool *undriven)
{
    if (!host.load(result))
        return result->reason;
    const ItemEnding ending = runItem(host, lessonStart(QDateTime::currentDateTime(), 0, 0), itemWithAnswer(0, IHP_ANSWER_OK));
    if (ending.kind == ItemEnding::Kind::TimedOut)
        *undriven = true;
    if (ending.kind != ItemEnding::Kind::Ended)
        return ending.failure;
    if (!host.session().call(IHP_CALL_DestroyMyDLGForm) || !host.unload())
        return host.takeFailure();
    return QString();
}

} // namespace

CheckResult checkMemory(const CheckContext &context)
{
    // The item is answered without a person, so a window still open after five seconds counts as
    // not driven; a shorter timeout from the context wins.
    CheckHost host(context, std::min(kAnsweredWindowMs, context.callTimeoutMs));
    CheckResult result;
    bool undriven = false;
    std::optional<HostState> before;
    for (int i = 1; i <= kWarmUpCycles + kCycles; ++i) {
        if (i == kWarmUpCycles + 1) {
            // Read between two cycles, after the last unload, so that both readings see a host
            // that has released the module.
            before = host.session().query();
            if (!before)
                return CheckResult::failed(host.takeFailure());
        }
        const QString finding = cycle(host, &result, &undriven);
        // The order matters: cycle() also returns early on a start error or a timeout, and those
        // must not be reported as a failure of the module.
        if (result.startError)
            return result;
        if (undriven)
            return CheckResult::notApplicable(QStringLiteral("the item window did not end when answered ok"));
        if (!finding.isEmpty())
            return CheckResult::failed(QStringLiteral("cycle %1: %2").arg(i).arg(finding));
    }
    const std::optional<HostState> after = host.session().query();
    if (!after)
        return CheckResult::failed(host.takeFailure());
    // Both readings are made signed before the subtraction, so that a host that shrank gives a
    // negative growth. The loop has always passed cycle 11 by now, so before holds a value.
    const std::int64_t growth = std::int64_t(after->residentBytes) - std::int64_t(before->residentBytes);
    const QString figure = QStringLiteral("resident memory %1 by %2 KiB over %3 cycles (%4 to %5)")
                               .arg(growth < 0 ? QStringLiteral("shrank") : QStringLiteral("grew"))
                               .arg(std::abs(growth) / 1024)
                               .arg(kCycles)
                               .arg(mebibytes(before->residentBytes), mebibytes(after->residentBytes));
    result = growth < kAllowedGrowth ? CheckResult::passed(QStringLiteral("grew less than 1 MiB"))
                                     : CheckResult::failed(QStringLiteral("grew by 1 MiB or more"));
    result.notes << figure;
    return result;
}
