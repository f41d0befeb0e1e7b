/*
 * Runs one item through a module's entry points inside this process and records what happened in
 * an IsolatedRunOutcome. The two public functions differ only in where the entry points come from:
 * the in-built table, or a library that is checked, loaded and resolved first. Both then hand
 * their running clock and half-filled outcome to runHere, which makes the calls in a fixed order:
 * start, modal window, getters, destroy. Time limit, cancellation, scripted answer and steps all
 * act while the modal call blocks, through callbacks that write into locals of runHere.
 */
#include "BuiltInRun.h"

#include "Cancellation.h"
#include "ItemEntryPoints.h"
#include "ItemLibrary.h"
#include "ModuleFormat.h"
#include "ModulePlatform.h"
#include "ScriptedAnswer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <exception>

namespace {

// The state keeps a null pointer apart from an empty text, which the text alone might not show.
HostText copiedText(const ItemChar16 *text)
{
    HostText copy;
    copy.state = text ? IHP_TEXT_OK : IHP_TEXT_NULL;
    copy.text = textFromItemChars(text);
    return copy;
}

// Has to run after the modal call and before dllDestroyMyDLGForm, the order runHere keeps.
void readValues(const ItemEntryPoints &module, RunValues &values)
{
    values.question = copiedText(module.dllGetMyQuestion());
    values.scriptForReturn = copiedText(module.dllGetMyScriptForReturn());
    values.returnIntValue1 = module.dllGetMyReturnIntValue1();
    values.returnIntValue2 = module.dllGetMyReturnIntValue2();
    values.entAnswer = copiedText(module.dllGetMyEntAnswer());
    values.correctAnswer = copiedText(module.dllGetMyCorrectAnswer());
    values.result = module.dllGetMyResult();
}

// Takes the outcome by value and returns it, so what the caller has already filled in, such as
// loadedAtMs, is kept. The clock was started by the caller, so all times in the outcome count from
// the same moment.
IsolatedRunOutcome runHere(const ItemEntryPoints &module, QElapsedTimer &clock, IsolatedRunOutcome outcome,
                           const TRecTest &r, const TMyStartRecord &sr, std::uint32_t answer,
                           std::uint32_t answerAfterMs, qint64 timeoutMs,
                           std::optional<std::uint32_t> pictureAfterMs, const QStringList &steps)
{
    // Declared outside the try block, so the record passed to the modal call outlives every call
    // into the module.
    TRecTestPCharHolder rpch;
    TRecTestToTRecTestPChar(r, rpch);

    // Moved on before each stage, so that the handler below can tell which one threw.
    int call = IHP_CALL_PrepareStartT;
    try {
        outcome.startReturn = module.dllPrepareStartT(sr);

        call = IHP_CALL_PrepareAndShowModal;
        bool timedOut = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            if (QWidget *window = QApplication::activeModalWidget())
                window->close();
        });
        // Steps end the window themselves: no scripted answer beside them.
        ItemWindowWatch watch(steps.isEmpty() ? answer : std::uint32_t(IHP_ANSWER_PERSON), answerAfterMs, 0,
                              {[&](QWidget *, std::uint32_t) { outcome.windowShownAtMs = clock.elapsed(); },
                               [&](const AnswerResult &result) {
                                   outcome.answerOutcome = result.outcome;
                                   outcome.answerDetail = result.detail;
                               },
                               [&](const QImage &picture) { outcome.windowPicture = picture; },
                               [&](std::uint32_t why) { outcome.noPicture = why; },
                               [&](int, const StepResult &result) {
                                   outcome.steps << StepReport{result.outcome, result.detail, result.picture};
                               }});
        // With steps given, the watch was created with IHP_ANSWER_PERSON in place of the caller's
        // answer.
        if (!steps.isEmpty())
            watch.setSteps(steps);
        if (pictureAfterMs)
            watch.takePicture(*pictureAfterMs);
        // A termination signal ends the window as the time limit does.
        int cancelledBy = 0;
        QObject::connect(&Cancellation::instance(), &Cancellation::requested, &limit, [&cancelledBy](int signal) {
            cancelledBy = signal;
            if (QWidget *window = QApplication::activeModalWidget())
                window->close();
        });
        // The timer has to start before the modal call, which returns only when the window is
        // done. QTimer takes an int, so a longer limit is capped: 3000000000 ms becomes 2147483647
        // ms, about 24.8 days, where a plain cast could turn negative. Zero or less starts no
        // timer.
        if (timeoutMs > 0)
            limit.start(int(std::min<qint64>(timeoutMs, INT_MAX)));
        outcome.mmodres = module.dllPrepareAndShowModal(rpch.rec);
        limit.stop();
        watch.finish();
        // An outcome the watch has already reported is kept; this fills in only a missing one.
        if (watch.answerMissed() && !outcome.answerOutcome)
            outcome.answerOutcome = IHP_ANSWERED_NO_WINDOW;

        // One label covers all seven getters, so a throw in any of them is reported under this
        // call.
        call = IHP_CALL_GetMyQuestion;
        readValues(module, outcome.values);
        call = IHP_CALL_DestroyMyDLGForm;
        module.dllDestroyMyDLGForm();

        outcome.endedAtMs = clock.elapsed();
        // Checked before the time limit, so a run that was both cancelled and timed out counts as
        // cancelled. Both checks come after the getters and the destroy call, so the values read
        // are in the outcome even then.
        if (cancelledBy != 0) {
            outcome.status = IsolatedRunOutcome::Status::HostFailed;
            outcome.failure.kind = HostFailure::Kind::Cancelled;
            outcome.failure.call = IHP_CALL_PrepareAndShowModal;
            outcome.failure.signal = cancelledBy;
            return outcome;
        }
        if (timedOut) {
            outcome.status = IsolatedRunOutcome::Status::HostFailed;
            outcome.failure.kind = HostFailure::Kind::TimedOut;
            outcome.failure.call = IHP_CALL_PrepareAndShowModal;
            return outcome;
        }
        outcome.status = IsolatedRunOutcome::Status::Completed;
    } catch (const std::exception &error) {
        // A throw skips the two checks above, so it is reported as a fault even if the limit had
        // passed.
        outcome.status = IsolatedRunOutcome::Status::HostFailed;
        outcome.failure.kind = HostFailure::Kind::Fault;
        outcome.failure.call = call;
        outcome.failure.code = 0; // no signal: as a host reports an exception it caught
        outcome.failure.detail = QString::fromUtf8(error.what());
        outcome.endedAtMs = clock.elapsed();
    }
    return outcome;
}

} // namespace

IsolatedRunOutcome runBuiltIn(const TRecTest &r, const TMyStartRecord &sr, std::uint32_t answer,
                              std::uint32_t answerAfterMs, qint64 timeoutMs,
                              std::optional<std::uint32_t> pictureAfterMs, const QStringList &steps)
{
    QElapsedTimer clock;
    clock.start();
    IsolatedRunOutcome outcome;
    outcome.loadedAtMs = 0; // nothing to load
    return runHere(builtInEntryPoints(), clock, outcome, r, sr, answer, answerAfterMs, timeoutMs, pictureAfterMs,
                   steps);
}

// Each check returns early with its own status, and no entry point is called until all of them
// have passed. The clock starts before the checks, so loadedAtMs includes them as well as loading
// and resolving.
IsolatedRunOutcome runLibraryInProcess(const QString &library, const TRecTest &r, const TMyStartRecord &sr,
                                       std::uint32_t answer, std::uint32_t answerAfterMs, qint64 timeoutMs,
                                       std::optional<std::uint32_t> pictureAfterMs, const QStringList &steps)
{
    QElapsedTimer clock;
    clock.start();
    IsolatedRunOutcome outcome;
    if (!isLibraryFile(library)) {
        outcome.status = IsolatedRunOutcome::Status::NoFile;
        return outcome;
    }
    QString reason;
    const std::optional<HostKind> kind = hostKindOfFile(library, &reason);
    // An empty kind is unequal too, so this covers both a file whose kind could not be told, with
    // the reason from hostKindOfFile, and a file of a kind that this process does not take.
    if (kind != std::optional<HostKind>(inProcessKind())) {
        outcome.status = IsolatedRunOutcome::Status::LoadFailed;
        outcome.reason = kind ? QString(whyOnlyInItsHost()) : reason;
        return outcome;
    }
    // Declared before the entry points and alive until the return, so the library is there for the
    // whole of runHere.
    ItemLibrary loaded;
    if (!loaded.load(library)) {
        outcome.status = IsolatedRunOutcome::Status::LoadFailed;
        outcome.reason = loaded.errorString();
        return outcome;
    }
    ItemEntryPoints module;
    outcome.missingEntryPoints = loaded.resolve(module);
    if (!outcome.missingEntryPoints.isEmpty()) {
        outcome.status = IsolatedRunOutcome::Status::MissingEntryPoints;
        return outcome;
    }
    outcome.loadedAtMs = clock.elapsed();
    outcome = runHere(module, clock, outcome, r, sr, answer, answerAfterMs, timeoutMs, pictureAfterMs, steps);
    if (outcome.status == IsolatedRunOutcome::Status::HostFailed && outcome.failure.kind == HostFailure::Kind::Fault)
        loaded.keepLoaded(); // what it threw may still refer to its code
    return outcome;
}
