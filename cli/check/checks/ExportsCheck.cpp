// exports: the ten names are there and are code. The host resolves them
// and refuses a library where one is missing or points at data; anything
// else the library exports is only listed.
#include "CheckHost.h"
#include "Checks.h"

CheckResult checkExports(const CheckContext &context)
{
    CheckHost host(context, context.callTimeoutMs);
    CheckResult result;
    if (!host.load(&result))
        return result;
    result = CheckResult::passed(QStringLiteral("the ten entry points are exported as code"));
    const QStringList others = host.loadReply().otherExports;
    if (!others.isEmpty())
        result.notes << QStringLiteral("other exported names: ") + others.join(QStringLiteral(", "));
    if (!host.unload())
        return CheckResult::failed(host.takeFailure());
    return result;
}
