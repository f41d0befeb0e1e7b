/*
 * Runs one item from a library file in a separate host process and gathers everything the run
 * produced into an IsolatedRunOutcome. runInHost() picks or launches the host, then loads the
 * library, starts it, shows its window, reads the getters, destroys the form and unloads, in that
 * order. A session failure at any step ends the run early with what was collected so far.
 * runIsolated() wraps this and ends leftover processes once the session is destroyed.
 */
#include "IsolatedRun.h"

#include "HostCommand.h"
#include "ItemLibrary.h"
#include "ModuleFormat.h"
#include "PeImports.h"
#include "TestRecords.h"

#include <QElapsedTimer>
#include <QFileInfo>

// Stops at the first call without a reply; values read before it stay filled in, and the later
// ones keep what they held.
bool readRunValues(ItemHostSession &host, RunValues &values)
{
    // Each row sets exactly one of the two pointers, which tells the loop whether to take the
    // reply's text or its number.
    const struct {
        int call;
        HostText *text;
        std::int32_t *number;
    } getters[] = {
        {IHP_CALL_GetMyQuestion, &values.question, nullptr},
        {IHP_CALL_GetMyScriptForReturn, &values.scriptForReturn, nullptr},
        {IHP_CALL_GetMyReturnIntValue1, nullptr, &values.returnIntValue1},
        {IHP_CALL_GetMyReturnIntValue2, nullptr, &values.returnIntValue2},
        {IHP_CALL_GetMyEntAnswer, &values.entAnswer, nullptr},
        {IHP_CALL_GetMyCorrectAnswer, &values.correctAnswer, nullptr},
        {IHP_CALL_GetMyResult, nullptr, &values.result},
    };
    for (const auto &getter : getters) {
        const std::optional<CallReply> reply = host.call(getter.call);
        if (!reply)
            return false;
        if (getter.text)
            *getter.text = reply->text;
        else
            *getter.number = reply->value;
    }
    return true;
}

namespace {

using Status = IsolatedRunOutcome::Status;

// Windows says "module not found" both for a module it cannot find and for
// one whose DLLs it cannot; the import table tells which DLL that is.
QString withMissingDlls(const QString &reason, const QString &path, HostKind kind)
{
    if (kind == HostKind::Linux)
        return reason;
    // The module's own folder is searched first, then the system folders for the host's bitness,
    // so a 32-bit module is not checked against the 64-bit system folder.
    const QStringList missing
        = missingImportedDlls(path, QStringList{QFileInfo(path).absolutePath()} + systemDllFolders(kind));
    if (missing.isEmpty())
        return reason;
    // With two DLLs missing, a reason "R" becomes "R; it needs a.dll, b.dll, which are not found".
    return reason + QStringLiteral("; it needs %1, which %2 not found")
                        .arg(missing.join(QStringLiteral(", ")),
                             missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

// For refused loads only: the default branch would turn IHP_LOAD_OK into LoadFailed as well, so
// the caller tests for success first.
void loadOutcome(const LoadReply &load, IsolatedRunOutcome &outcome)
{
    outcome.reason = load.reason;
    outcome.missingEntryPoints = load.missingEntryPoints;
    switch (load.status) {
    case IHP_LOAD_NO_FILE:
        outcome.status = Status::NoFile;
        break;
    case IHP_LOAD_MISSING_ENTRY:
        outcome.status = Status::MissingEntryPoints;
        break;
    default:
        outcome.status = Status::LoadFailed;
        break;
    }
}

} // namespace

ShowModalArgs showModalArgsOf(const TRecTestPChar &rpch)
{
    ShowModalArgs args;
    args.ID = rpch.ID;
    args.MyTestType = rpch.MyTestType;
    args.Text = textFromItemChars(rpch.Text);
    args.TestImageFN = textFromItemChars(rpch.TestImageFN);
    args.TestSoundFN = textFromItemChars(rpch.TestSoundFN);
    args.TestMovieFN = textFromItemChars(rpch.TestMovieFN);
    args.AnswersType = rpch.AnswersType;
    args.WeightTest = rpch.WeightTest;
    args.SecondsTO = rpch.SecondsTO;
    args.MyScript = textFromItemChars(rpch.MyScript);
    args.iidw1 = rpch.iidw1;
    args.iidw2 = rpch.iidw2;
    return args;
}

IsolatedRunOutcome runIsolated(const IsolatedRunRequest &request)
{
    return runIsolated(request, nullptr);
}

namespace {

// Takes ownership of warmHost. Whichever session is used or rejected is destroyed by the time this
// returns, which runIsolated() relies on before it looks for leftovers.
IsolatedRunOutcome runInHost(const IsolatedRunRequest &request, std::unique_ptr<ItemHostSession> warmHost)
{
    QElapsedTimer clock;
    clock.start();
    IsolatedRunOutcome outcome;

    // The host may have another current folder: it gets the path whole.
    const QString path = QFileInfo(request.libraryPath).absoluteFilePath();
    if (!isLibraryFile(path)) {
        outcome.status = Status::NoFile;
        return outcome;
    }
    // The file itself decides which kind of host is needed; when it cannot be told, the reason is
    // written straight into the outcome.
    const std::optional<HostKind> kind = hostKindOfFile(path, &outcome.reason);
    if (!kind) {
        outcome.status = Status::LoadFailed;
        return outcome;
    }
    outcome.hostKind = *kind;

    std::unique_ptr<ItemHostSession> host;
    // A host that could not even be started says why at once: a second
    // one would only fail the same way, after another try at making
    // Wine's prefix perhaps.
    const bool warmUsable = warmHost && warmHost->kind() == *kind
        && (!warmHost->hasFailed() || warmHost->failure().kind == HostFailure::Kind::StartFailed);
    if (warmUsable) {
        host = std::move(warmHost);
        // The session keeps its own heartbeat interval here, because the running host was given
        // that on its command line; the other options become the request's.
        host->setOptions(request.host);
    } else {
        // Ends the unsuitable host, with its process group, before another is launched.
        warmHost.reset();
        // This returns a session even when the start failed. The failure surfaces at load(), whose
        // request first waits for the host's HELLO.
        host = ItemHostSession::launch(*kind, request.host);
    }

    // Shared exit for every step whose reply is missing. It needs host to be set, and leaves
    // fields filled by earlier steps, such as loadedAtMs, in the outcome.
    auto failed = [&] {
        outcome.status = Status::HostFailed;
        outcome.failure = host->failure();
        host->quit(); // a host that failed is ended, with its process group
        outcome.endedAtMs = clock.elapsed();
        return outcome;
    };

    const std::optional<LoadReply> load = host->load(path);
    if (!load)
        return failed();
    outcome.loadedAtMs = clock.elapsed();
    // The host answered but refused the library, so this is no HostFailed: the session is still
    // healthy and is asked to quit normally.
    if (load->status != IHP_LOAD_OK) {
        loadOutcome(*load, outcome);
        if (outcome.status == Status::LoadFailed)
            outcome.reason = withMissingDlls(outcome.reason, path, *kind);
        host->quit();
        outcome.endedAtMs = clock.elapsed();
        return outcome;
    }

    const std::optional<std::int32_t> started = host->prepareStartT(request.start);
    if (!started)
        return failed();
    // The value is only reported; the window is shown whatever PrepareStartT returned.
    outcome.startReturn = *started;

    const qint64 showCalledAtMs = clock.elapsed();
    const std::optional<CallReply> shown = host->prepareAndShowModal(request.item);
    if (!shown)
        return failed();
    // The session decides this from the protocol version before sending the call, so the library
    // is loaded and started but has shown no window. The reason carries just the version number.
    if (shown->stepsUnsupported) {
        outcome.status = Status::StepsUnsupported;
        outcome.reason = QString::number(host->hostVersion());
        host->quit();
        outcome.endedAtMs = clock.elapsed();
        return outcome;
    }
    outcome.steps = shown->steps;
    outcome.recordedSteps = shown->recordedSteps;
    outcome.mmodres = shown->value;
    outcome.answerOutcome = shown->answerOutcome;
    outcome.answerDetail = shown->answerDetail;
    outcome.windowButtons = shown->windowButtons;
    outcome.windowTitle = shown->windowTitle;
    outcome.windowPicture = shown->picture;
    outcome.noPicture = shown->noPicture;
    outcome.noPictureDetail = shown->noPictureDetail;
    outcome.endPicture = shown->endPicture;
    // The session counts from its own request, so the two are added to get time since the run
    // began: a call made at 120 ms with the window seen 35 ms later gives 155. A negative value
    // leaves windowShownAtMs at -1.
    if (shown->windowShownAfterMs >= 0)
        outcome.windowShownAtMs = showCalledAtMs + shown->windowShownAfterMs;

    // The || chain keeps the order: the form is destroyed only after all getters have answered,
    // and the library is unloaded only after that. The first failure skips the rest.
    if (!readRunValues(*host, outcome.values) || !host->call(IHP_CALL_DestroyMyDLGForm)
        || !host->unload(&outcome.threadsLeft))
        return failed();
    // What becomes of the host once the library is released no longer
    // concerns the run.
    host->quit();
    outcome.status = Status::Completed;
    outcome.endedAtMs = clock.elapsed();
    return outcome;
}

} // namespace

IsolatedRunOutcome runIsolated(const IsolatedRunRequest &request, std::unique_ptr<ItemHostSession> warmHost)
{
    // This must finish first: on Windows the destroyed session's process group hands over its job,
    // where this process adopts orphans, and endLeftoverProcesses() then works on it. It runs for
    // every status, early failures included.
    IsolatedRunOutcome outcome = runInHost(request, std::move(warmHost));
    // The host is gone: what it started is this process's child now.
    outcome.leftovers = endLeftoverProcesses();
    return outcome;
}
