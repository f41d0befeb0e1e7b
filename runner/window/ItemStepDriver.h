#pragma once

// Takes the steps of an item test (ItemStep.h) on the item window, one
// after the other from the event loop that runs the window, through Qt's
// events as a person's clicks and keys arrive: works offscreen too.

#include "ItemStep.h"
#include "item_host_protocol.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;
class StepHighlight;

// The pause before each step that run --show asks for: long enough for the
// eye to find the marked control and read which it is (a glance takes
// some 200 to 300 ms, reading a short label as much again), short enough
// that ten steps take under ten seconds.
constexpr int kShownStepPauseMs = 800;

struct StepResult {
    std::uint32_t outcome = IHP_STEP_NOT_RUN; // IHP_STEP_...
    QString detail;
    QImage picture; // a screenshot step's
};

class ItemStepDriver : public QObject {
public:
    // done is told of every step's result, in order; closedAfterSteps when
    // the window was still open once the steps were over (or one failed),
    // so that the driver closed it.
    ItemStepDriver(QStringList steps, std::function<void(int index, const StepResult &)> done,
                   std::function<void(const QString &why)> closedAfterSteps);
    ~ItemStepDriver() override;

    // A pause before each step, its control marked; 0: none.
    void setPause(int pauseMs) { pauseMs_ = pauseMs; }

    // The item window has shown: the first step runs from the event loop.
    void start(QWidget *window);
    // The call is over: steps that did not run are reported (no window,
    // or the window had ended before them).
    void finish(bool windowSeen);

private:
    void runNext();
    // Done, failed or, for a wait that is not over, nothing yet.
    std::optional<StepResult> take(const ItemStep &step);
    void report(const StepResult &result);
    void endWindow(const QString &why);
    QWidget *activeWindow() const;

    QStringList texts_;
    std::function<void(int, const StepResult &)> done_;
    std::function<void(const QString &)> closedAfterSteps_;
    QPointer<QWidget> window_;
    int next_ = 0;
    bool failed_ = false;
    QElapsedTimer waiting_; // the wait under way
    int pauseMs_ = 0;
    bool paused_ = false; // the pause before the next step is over
    QPointer<StepHighlight> highlight_; // a child of the window, which may go first
};
