// item-limit and lesson-limit: a window left alone ends itself with 1 once
// a limit runs out, noticed on the first tick after it, so never before the
// limit and never later than one tick (1 s) and some slack after it.
#include "CheckHost.h"
#include "Checks.h"

#include <QElapsedTimer>

namespace {

constexpr qint64 kLimitMs = 2000;
constexpr qint64 kTickMs = 1000;
constexpr qint64 kSlackMs = 500;
// Millisecond rounding of the lesson start the module is given.
constexpr qint64 kClockGrainMs = 2;
// Past the latest allowed end, the window is given this long before the
// call is abandoned, so that a late end is told apart from none.
constexpr qint64 kGraceMs = 1500;

QString secondsText(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 2) + QStringLiteral(" s");
}

// Whether ending ended with 1 between earliest and latest milliseconds;
// empty when it did, else what went wrong.
QString endingFinding(const ItemEnding &ending, qint64 elapsedMs, qint64 earliestMs, qint64 latestMs)
{
    if (ending.kind == ItemEnding::Kind::TimedOut)
        return QStringLiteral("the window did not end by itself within %1").arg(secondsText(latestMs + kGraceMs));
    if (ending.kind == ItemEnding::Kind::Failed)
        return ending.failure;
    if (ending.reply.value != ITEM_RESULT_DONE)
        return QStringLiteral("the window ended with %1, not 1").arg(ending.reply.value);
    if (elapsedMs < earliestMs)
        return QStringLiteral("the window ended after %1, before the limit of %2")
            .arg(secondsText(elapsedMs), secondsText(earliestMs));
    if (elapsedMs > latestMs)
        return QStringLiteral("the window ended after %1, later than %2")
            .arg(secondsText(elapsedMs), secondsText(latestMs));
    return QString();
}

// A module that returns without showing a window has no limits to keep.
bool windowless(const ItemEnding &ending)
{
    return ending.kind == ItemEnding::Kind::Ended && !ending.reply.windowButtons;
}

const QString kWindowless = QStringLiteral("no item window was shown");

// Loads the library and shows one answered window first, so that what a
// process does for its first window only (fonts, styles) is not counted
// against the limit. Whatever goes wrong there shows again in the timed run.
CheckResult loadedHost(CheckHost &host)
{
    CheckResult result;
    if (!host.load(&result))
        return result;
    const ItemEnding warmUp = runItem(host, lessonStart(QDateTime::currentDateTime(), 0, 0), itemWithAnswer(0, IHP_ANSWER_OK));
    if (warmUp.kind == ItemEnding::Kind::Ended)
        host.session().call(IHP_CALL_DestroyMyDLGForm);
    host.load(&result);
    return result;
}

} // namespace

CheckResult checkItemLimit(const CheckContext &context)
{
    CheckHost host(context, kLimitMs + kTickMs + kSlackMs + kGraceMs);
    if (CheckResult result = loadedHost(host); !host.isLoaded())
        return result;
    const ItemEnding ending = runItem(host, lessonStart(QDateTime::currentDateTime(), 0, 0),
                                      itemWithAnswer(kLimitMs / 1000, IHP_ANSWER_WAIT), true);
    if (windowless(ending))
        return CheckResult::notApplicable(kWindowless);
    const qint64 elapsedMs = ending.reply.elapsedMs;
    const QString finding = endingFinding(ending, elapsedMs, kLimitMs, kLimitMs + kTickMs + kSlackMs);
    CheckResult result = finding.isEmpty()
        ? CheckResult::passed(QStringLiteral("an item limit of 2 s ended the window with 1 after %1").arg(secondsText(elapsedMs)))
        : CheckResult::failed(QStringLiteral("item limit of 2 s: ") + finding);
    keepPicture(result.pictures, ending, QStringLiteral("item limit"));
    keepReturned(host, result.returned, ending, QStringLiteral("item limit"));
    return result;
}

CheckResult checkLessonLimit(const CheckContext &context)
{
    CheckHost host(context, kLimitMs + kTickMs + kSlackMs + kGraceMs);
    if (CheckResult result = loadedHost(host); !host.isLoaded())
        return result;

    // A lesson of 2 s that starts now.
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QDateTime now = QDateTime::currentDateTime();
    ItemEnding ending =
        runItem(host, lessonStart(now, kLimitMs / 1000, 0), itemWithAnswer(0, IHP_ANSWER_WAIT), true);
    const qint64 runningMs = sinceStart.elapsed();
    if (windowless(ending))
        return CheckResult::notApplicable(kWindowless);
    QString finding = endingFinding(ending, runningMs, kLimitMs - kClockGrainMs, kLimitMs + kTickMs + kSlackMs);
    QList<CheckPicture> pictures;
    QList<CheckReturned> returned;
    keepPicture(pictures, ending, QStringLiteral("lesson limit"));
    keepReturned(host, returned, ending, QStringLiteral("lesson limit"));
    if (!finding.isEmpty()) {
        CheckResult failed = CheckResult::failed(QStringLiteral("lesson limit of 2 s from now: ") + finding);
        failed.pictures = pictures;
        failed.returned = returned;
        return failed;
    }
    if (ending.kind == ItemEnding::Kind::Ended && host.isLoaded() && !host.session().call(IHP_CALL_DestroyMyDLGForm))
        return CheckResult::failed(host.takeFailure());

    // A lesson of 60 s that started an hour ago has run out: the first tick ends the window.
    if (CheckResult result; !host.load(&result))
        return result;
    ending = runItem(host, lessonStart(QDateTime::currentDateTime().addSecs(-3600), 60, 0),
                     itemWithAnswer(0, IHP_ANSWER_WAIT));
    const qint64 runOutMs = ending.reply.elapsedMs;
    finding = endingFinding(ending, runOutMs, 0, kTickMs + kSlackMs);
    CheckResult result = finding.isEmpty()
        ? CheckResult::passed(QStringLiteral("a lesson limit of 2 s ended the window with 1 after %1, one run out at once after %2")
                                  .arg(secondsText(runningMs), secondsText(runOutMs)))
        : CheckResult::failed(QStringLiteral("lesson limit run out an hour ago: ") + finding);
    result.pictures = pictures;
    result.returned = returned;
    return result;
}
