// start-date: a caller may pass a date that does not exist; the module
// must survive it, and saying so through a non-zero return is good practice.
#include "CheckHost.h"
#include "Checks.h"

CheckResult checkStartDate(const CheckContext &context)
{
    CheckHost host(context, context.callTimeoutMs);
    CheckResult result;
    if (!host.load(&result))
        return result;
    TMyStartRecord start = lessonStart(QDateTime::currentDateTime(), 0, 0);
    start.idtSLMonth = 13;
    const std::optional<std::int32_t> returned = host.session().prepareStartT(start);
    if (!returned)
        return CheckResult::failed(QStringLiteral("month 13: ") + host.takeFailure());
    result = CheckResult::passed(QStringLiteral("month 13 taken without a crash"));
    if (*returned != 0)
        result.notes << QStringLiteral("PrepareStartT returned %1: the invalid date is reported (good practice)").arg(*returned);
    else
        result.notes << QStringLiteral("PrepareStartT returned 0: an invalid date goes unreported; non-zero would tell the caller");
    if (!host.unload())
        return CheckResult::failed(host.takeFailure());
    return result;
}
