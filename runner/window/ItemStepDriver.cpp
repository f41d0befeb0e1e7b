/*
 * Plays a list of step texts against a live window from the event loop. start queues runNext,
 * which parses the step at next_, optionally pauses with its control marked, lets take act on the
 * window, reports the result and queues itself for the next step. A wait that is not yet satisfied
 * queues the same step again instead. The first result other than done sets failed_, after which
 * the window is closed, and finish then accounts for the steps that were not reached. Actions are
 * sent as Qt events or calls straight to the widgets.
 */
#include "ItemStepDriver.h"

#include "ControlFinder.h"
#include "ScriptedAnswer.h"
#include "StepHighlight.h"
#include "StepWords.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// How often a wait looks again.
constexpr int kWaitPollMs = 20;

StepResult done(const QString &detail = QString())
{
    return {IHP_STEP_DONE, detail, {}};
}

StepResult failed(const QString &detail)
{
    return {IHP_STEP_FAILED, detail, {}};
}

// sendEvent delivers at once, so the target has handled both events when this returns. The text is
// what an input field inserts; the key code alone serves keys such as Escape.
void sendKey(QWidget *target, QKeyCombination key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers(), text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), text);
    QCoreApplication::sendEvent(target, &release);
}

// The place is in the control's own coordinates; the global position is derived from it so that
// the two agree.
void clickAt(QWidget *control, QPointF at)
{
    const QPointF global = control->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &press);
    // The held buttons are already empty on release, because Qt's buttons state leaves out the
    // button whose release caused the event.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &release);
}

QString disabled(const QString &name, const QWidget *control)
{
    return QStringLiteral("%1 (%2) is disabled").arg(quotedStepText(name), controlKindName(control));
}

// A place inside a control, or the window: the click goes to what is
// drawn there, as a person's would.
StepResult clickAtPlace(QWidget *window, const ItemStep &step)
{
    QString why;
    // The wider scope lets a step name a plain panel that paints its own content, which the
    // default scope would not find.
    QWidget *area = step.target.isEmpty() ? window : findControl(window, step.target, &why, ControlScope::AnyWidget);
    if (!area)
        return failed(why);
    const QString areaName = step.target.isEmpty() ? QStringLiteral("the window") : quotedStepText(step.target);
    // The far edges are outside: in an area 200 wide, x runs from 0 to 199.
    if (!area->rect().contains(*step.at))
        return failed(QStringLiteral("%1,%2 is outside %3 (%4x%5)")
                          .arg(step.at->x())
                          .arg(step.at->y())
                          .arg(areaName)
                          .arg(area->width())
                          .arg(area->height()));
    // Gives the innermost visible child at that place, or null where the area has none, and then
    // the area itself takes the click.
    QWidget *under = area->childAt(*step.at);
    QWidget *target = under ? under : area;
    if (!target->isEnabled())
        return failed(QStringLiteral("%1,%2 in %3 is disabled").arg(step.at->x()).arg(step.at->y()).arg(areaName));
    // Translates the place for the receiver: 120,40 in the area is 20,10 in a child whose top left
    // corner is at 100,30.
    clickAt(target, target->mapFrom(area, QPointF(*step.at)));
    return done();
}

StepResult click(QWidget *window, const ItemStep &step)
{
    if (step.at)
        return clickAtPlace(window, step);
    QString why;
    QWidget *control = findControl(window, step.target, &why);
    if (!control)
        return failed(why);
    // QAbstractButton::click does nothing on a disabled button, so without this test the step
    // would count as done with no effect.
    if (!control->isEnabled())
        return failed(disabled(step.target, control));
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->click();
    else
        clickAt(control, QRectF(control->rect()).center());
    return done();
}

// Selects what the field holds, so that the typed text replaces it.
QWidget *typingTarget(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->selectAll();
        return edit;
    }
    if (auto *edit = qobject_cast<QTextEdit *>(control)) {
        edit->selectAll();
        return edit;
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(control)) {
        edit->selectAll();
        return edit;
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) {
        spin->selectAll();
        return spin;
    }
    // lineEdit() is null for a combo box that is not editable, so that case falls through to null
    // and type reports it as no field.
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->isEditable()) {
        combo->lineEdit()->selectAll();
        return combo->lineEdit();
    }
    return nullptr;
}

StepResult type(QWidget *window, const ItemStep &step)
{
    QString why;
    QWidget *control = findControl(window, step.target, &why);
    if (!control)
        return failed(why);
    if (!control->isEnabled())
        return failed(disabled(step.target, control));
    QWidget *target = typingTarget(control);
    if (!target)
        return failed(QStringLiteral("%1 is a %2, not a field to type into")
                          .arg(quotedStepText(step.target), controlKindName(control)));
    // This reason leaves the selection made by typingTarget alone. The focus also stays for later
    // steps, so a following press Enter goes to this field.
    target->setFocus(Qt::OtherFocusReason);
    // Each character travels as event text with no key code. The first replaces the selection and
    // the others follow it: typing "42" over "7" gives "4", then "42".
    for (const QChar c : step.text)
        sendKey(target, QKeyCombination(Qt::Key_unknown), QString(c));
    return done();
}

// Picks an entry by its exact text; on a miss the error lists the entries there are.
StepResult chooseIn(QWidget *window, const ItemStep &step)
{
    QString why;
    QWidget *control = findControl(window, step.target, &why);
    if (!control)
        return failed(why);
    if (!control->isEnabled())
        return failed(disabled(step.target, control));
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        const int index = combo->findText(step.text);
        if (index < 0) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << quotedStepText(combo->itemText(i));
            return failed(QStringLiteral("%1 has no entry %2; it has %3")
                              .arg(quotedStepText(step.target), quotedStepText(step.text),
                                   items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(", "))));
        }
        // The index is set before the signals below, so that their receivers already see the new
        // choice. They are sent even if the entry was current before.
        combo->setCurrentIndex(index);
        // As a person's choice: the signals only a choice in the list sends.
        emit combo->activated(index);
        emit combo->textActivated(combo->itemText(index));
        return done();
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(control); view && view->model()) {
        QAbstractItemModel *model = view->model();
        QStringList items;
        // Looks at the rows directly under the view's root and at their first column, so nested
        // entries are not searched. The first equal text wins.
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text == step.text) {
                view->setCurrentIndex(index);
                emit view->clicked(index);
                emit view->activated(index);
                return done();
            }
            items << quotedStepText(text);
        }
        return failed(QStringLiteral("%1 has no entry %2; it has %3")
                          .arg(quotedStepText(step.target), quotedStepText(step.text),
                               items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(", "))));
    }
    return failed(QStringLiteral("%1 is a %2, not a list or combo box")
                      .arg(quotedStepText(step.target), controlKindName(control)));
}

// Here the option's text is itself the control's name, because the step gave no list.
StepResult chooseOption(QWidget *window, const ItemStep &step)
{
    QString why;
    QWidget *control = findControl(window, step.text, &why);
    if (!control)
        return failed(why);
    auto *button = qobject_cast<QAbstractButton *>(control);
    // Goes by being checkable, not by class, so a checkable push button is accepted too.
    if (!button || !button->isCheckable())
        return failed(QStringLiteral("%1 is a %2, not a radio button or check box; name its list with in")
                          .arg(quotedStepText(step.text), controlKindName(control)));
    if (!button->isEnabled())
        return failed(disabled(step.text, control));
    // A click on a checked check box would clear it, so an option that is already chosen is left
    // alone and the step still succeeds.
    if (!button->isChecked())
        button->click();
    return done();
}

StepResult press(QWidget *window, const ItemStep &step)
{
    const std::optional<QKeyCombination> key = stepKey(step.key);
    if (!key)
        return failed(QStringLiteral("%1 is not a key").arg(step.key));
    // The focus widget is the child of this window that last took focus, for example through a
    // type step; with none, the window gets the key.
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    sendKey(target, *key);
    return done();
}

} // namespace

ItemStepDriver::ItemStepDriver(QStringList steps, std::function<void(int, const StepResult &)> done,
                               std::function<void(const QString &)> closedAfterSteps)
    : texts_(std::move(steps))
    , done_(std::move(done))
    , closedAfterSteps_(std::move(closedAfterSteps))
{
}

ItemStepDriver::~ItemStepDriver()
{
    // Takes down a marker that is still up if the driver goes during a pause; deleting null is
    // harmless.
    delete highlight_.data();
}

void ItemStepDriver::start(QWidget *window)
{
    window_ = window;
    // Lets start return first, so the caller can go on to run the window's event loop. With this
    // as context, the timer is dropped if the driver is destroyed.
    QTimer::singleShot(0, this, [this] { runNext(); });
}

// Asked anew for each step, since a step may open or close a window. Null means there is nothing
// visible to act on.
QWidget *ItemStepDriver::activeWindow() const
{
    // A dialog the item window opened takes the steps while it is up.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible())
        return modal;
    return window_ && window_->isVisible() ? window_.data() : nullptr;
}

// Calls done_ with the step's zero-based index before moving next_ on. A timeout counts as a
// failure too, so it stops the later steps.
void ItemStepDriver::report(const StepResult &result)
{
    if (result.outcome != IHP_STEP_DONE)
        failed_ = true;
    if (done_)
        done_(next_, result);
    ++next_;
    // Per-step state is cleared here, so the next wait starts its own clock and the next step gets
    // its own pause.
    waiting_.invalidate();
    paused_ = false;
}

// One pass handles one step at most. It runs again through timers rather than a loop, so the
// window can process events in between.
void ItemStepDriver::runNext()
{
    if (next_ >= texts_.size() || failed_) {
        if (activeWindow())
            endWindow(failed_ ? QStringLiteral("a step did not succeed")
                              : QStringLiteral("the window was still open after the last step"));
        return;
    }
    QWidget *window = activeWindow();
    // No timer is queued here, so the chain of passes ends and next_ stays on the first step that
    // was not run.
    if (!window)
        return; // the call returns; finish() reports the rest
    QString error;
    const std::optional<ItemStep> step = parseItemStep(texts_.at(next_), &error);
    // The exchange lets each step pause once: the first pass finds false, sets true and returns
    // after queuing; the next finds true and goes on. Repeated looks of a wait do not pause again,
    // as paused_ is reset only by report.
    if (pauseMs_ > 0 && !std::exchange(paused_, true)) {
        // Shown: the control it will act on is marked for the pause.
        const QString target = !step ? QString() : step->kind == ItemStep::Kind::Choose && step->target.isEmpty() ? step->text : step->target;
        if (QWidget *control = target.isEmpty() ? nullptr : findControl(window, target, nullptr))
            highlight_ = new StepHighlight(control);
        QTimer::singleShot(pauseMs_, this, [this] { runNext(); });
        return;
    }
    // The marker goes before the step acts, so it is not there when a screenshot is taken.
    delete highlight_.data();
    // A text that does not parse becomes a failed result here, so it is reported like any other
    // failure.
    std::optional<StepResult> result = step ? take(*step) : std::optional<StepResult>(failed(error));
    if (!result) {
        // A wait that is not over looks again in a moment.
        QTimer::singleShot(kWaitPollMs, this, [this] { runNext(); });
        return;
    }
    report(*result);
    // Goes back through the event loop, which lets events posted by this step be handled before
    // the next one looks at the window.
    QTimer::singleShot(0, this, [this] { runNext(); });
}

// An empty result comes only from a wait that needs another look; the other kinds finish in one
// call.
std::optional<StepResult> ItemStepDriver::take(const ItemStep &step)
{
    QWidget *window = activeWindow();
    switch (step.kind) {
    case ItemStep::Kind::Click:
        return click(window, step);
    case ItemStep::Kind::Type:
        return type(window, step);
    case ItemStep::Kind::Choose:
        return step.target.isEmpty() ? chooseOption(window, step) : chooseIn(window, step);
    case ItemStep::Kind::Press:
        return press(window, step);
    case ItemStep::Kind::Screenshot: {
        StepResult result = done();
        result.picture = itemWindowPicture(window);
        if (result.picture.isNull())
            return failed(QStringLiteral("the window could not be drawn"));
        return result;
    }
    case ItemStep::Kind::Close:
        // The window's own close handling decides what closing means.
        window->close();
        // Steps listed after a close that took effect find no window, and finish accounts for
        // them.
        return done();
    case ItemStep::Kind::Wait: {
        // Started by the first look and kept over the later ones, so elapsed time covers the whole
        // wait.
        if (!waiting_.isValid())
            waiting_.start();
        const ControlMatch found = findControls(window, step.target);
        // Two controls of the same name are not ready either, as a later step could not tell them
        // apart.
        const bool ready = found.matches.size() == 1 && (!step.untilEnabled || found.matches.first()->isEnabled());
        if (ready)
            return done(QStringLiteral("after %1 ms").arg(waiting_.elapsed()));
        // Readiness is tested before the time, so there is one last look once the limit has
        // passed, and a wait of 0 ms still looks once.
        if (waiting_.elapsed() < step.waitMs)
            return std::nullopt;
        QString why;
        // Either the single match was never enabled, or the count was not one; in the latter case
        // findControl is called just for its explanation.
        if (found.matches.size() == 1)
            why = QStringLiteral("%1 stayed disabled").arg(quotedStepText(step.target));
        else
            findControl(window, step.target, &why);
        return StepResult{IHP_STEP_TIMED_OUT, QStringLiteral("waited %1 ms: %2").arg(step.waitMs).arg(why), {}};
    }
    }
    return failed(QStringLiteral("unknown step"));
}

// Closes the active window first, which may be a modal dialog, and then the item window if it is
// still visible. The reason is passed on last.
void ItemStepDriver::endWindow(const QString &why)
{
    // As a refused scripted answer: the window is closed so that the call returns.
    if (QWidget *window = activeWindow())
        window->close();
    if (window_ && window_->isVisible())
        window_->close();
    if (closedAfterSteps_)
        closedAfterSteps_(why);
}

// Call it once the window's run is over: it gives every step not yet reported a result, so that
// each text gets one.
void ItemStepDriver::finish(bool windowSeen)
{
    // report moves next_ on, which ends the loop, and sets failed_ for these outcomes. With three
    // steps and no window, the first gets IHP_STEP_NO_WINDOW and the other two IHP_STEP_NOT_RUN.
    while (next_ < texts_.size()) {
        if (failed_)
            report({IHP_STEP_NOT_RUN, QString(), {}});
        else if (!windowSeen)
            report({IHP_STEP_NO_WINDOW, QStringLiteral("the module showed no item window: no window to drive"), {}});
        else
            report({IHP_STEP_WINDOW_GONE, QStringLiteral("the window had ended before this step"), {}});
    }
}
