#pragma once

// One item run of a library in an item host: the road of the bench's
// "Форма из DLL" (load, PrepareStartT, PrepareAndShowModal, the seven
// getters in report order, DestroyMyDLGForm, release), shared by the bench
// window and `itembench run`.

#include "ItemHostSession.h"
#include "LeftoverProcesses.h"
#include "RunValues.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct IsolatedRunRequest {
    QString libraryPath;
    TMyStartRecord start{};
    ShowModalArgs item; // the flat record's values and the scripted answer
    HostOptions host;
};

struct IsolatedRunOutcome {
    enum class Status {
        Completed,          // the window ended and every getter answered
        NoFile,             // nothing at the path
        LoadFailed,         // the loader refused the file (reason)
        MissingEntryPoints, // missingEntryPoints names them
        HostFailed,         // crashed, exited, hung, timed out: failure says how
        StepsUnsupported,   // steps or a recording were asked for and the host cannot
                            // take them (reason: its protocol version); the window
                            // was not shown
    };
    Status status = Status::LoadFailed;
    HostKind hostKind = HostKind::Linux;
    QString reason;
    QStringList missingEntryPoints;
    HostFailure failure;

    std::int32_t startReturn = 0;  // PrepareStartT
    std::int32_t mmodres = 0;      // PrepareAndShowModal
    RunValues values;
    std::optional<std::uint32_t> answerOutcome; // IHP_ANSWERED_...
    QString answerDetail;
    std::optional<std::uint32_t> windowButtons; // IHP_BUTTON_... when an item window was seen
    QString windowTitle;
    QList<StepReport> steps; // one for each of request.item.steps, when the window was shown
    QStringList recordedSteps; // with IHP_ANSWER_RECORD: what the person did, as steps
    // When request.item.pictureAfterMs was set: the item window's picture,
    // or why there is none (IHP_NO_PICTURE_...).
    QImage windowPicture;
    std::optional<std::uint32_t> noPicture;
    QString noPictureDetail;
    // When request.item.pictureAtEnd was set: the window as it ended, when
    // the host took it (null when there was none to take).
    QImage endPicture;
    // Processes the module started that outlived its host, now ended
    // (found where this process adopts orphans: adoptOrphans()).
    QList<LeftoverProcess> leftovers;
    // Threads the library started that still ran a while after its release.
    std::uint32_t threadsLeft = 0;

    // Milliseconds from the start of the run.
    qint64 loadedAtMs = -1;
    qint64 windowShownAtMs = -1;
    qint64 endedAtMs = -1;
};

IsolatedRunOutcome runIsolated(const IsolatedRunRequest &request);

// The values of a flat record, every text copied (a null text as empty);
// the answer fields stay as they are by default.
ShowModalArgs showModalArgsOf(const TRecTestPChar &rpch);

// The same with a host started ahead of time (ItemHostSession::launch). It
// is used when it is of the kind the library needs and has not failed;
// else a host is started as without one.
IsolatedRunOutcome runIsolated(const IsolatedRunRequest &request, std::unique_ptr<ItemHostSession> warmHost);

// The seven getters, called in report order after a window ended; false
// when one failed (the session says how).
bool readRunValues(ItemHostSession &host, RunValues &values);
