// start-date: a valid lesson start (the design values, now) is taken with
// 0; a caller may also pass a date that does not exist, which the module
// must survive, and saying so through a non-zero return is good practice.
#include "CheckHost.h"
#include "Checks.h"
#include "InputsRecord.h"

CheckResult checkStartDate(const CheckContext &context)
{
    CheckHost host(context, context.callTimeoutMs);
    CheckResult result;
    if (!host.load(&result))
        return result;
    TMyStartRecord start = lessonStart(QDateTime::currentDateTime(), 0, 0);
    // A module that misreads the record (its date fields declared 16-bit)
    // refuses every start, the current one included.
    const std::optional<std::int32_t> validReturn = host.session().prepareStartT(start);
    if (!validReturn)
        return CheckResult::failed(QStringLiteral("a valid start: ") + host.takeFailure());
    if (*validReturn != 0) {
        result = CheckResult::failed(QStringLiteral("PrepareStartT returned %1 for a valid lesson start (%2, now): "
                                                    "a valid start is taken with 0, non-zero is for a date that "
                                                    "does not exist; does the module read TMyStartRecord as 32-bit "
                                                    "fields?")
                                         .arg(*validReturn)
                                         .arg(lessonStartText(start)));
        host.unload();
        return result;
    }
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
