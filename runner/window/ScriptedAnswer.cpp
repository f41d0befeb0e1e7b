/*
 * Answers an item window without a person and takes pictures of it. The watch sits as an event
 * filter on the application, latches onto the first plain window or dialog that shows, and from
 * there starts timers for the timed picture and the answer, or hands the window to the step
 * driver. Free functions do the work on the window itself: finding buttons by object name,
 * pressing them or sending a key, and grabbing the image. Results go out through callbacks, each
 * of which may be left unset. The watch has to exist, with its steps and pictures set, before the
 * call shows the window, and finish() comes after the call.
 */
#include "ScriptedAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace {

QAbstractButton *buttonOf(const QWidget *window, const char *name)
{
    return window ? window->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
}

void sendKey(QWidget *window, int key)
{
    // The window's own focus widget is asked for, not the application's, so the key finds its
    // target even when the window is not the active one.
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

AnswerResult refuse(QWidget *window, const QString &detail)
{
    // Closing lets the call that shows the window return instead of waiting on for an answer.
    window->close();
    return {IHP_ANSWERED_REFUSED, detail};
}

// Presses the button called name, or sends key where there is none (key 0:
// no key stands in for it).
AnswerResult press(QWidget *window, const char *name, int key)
{
    QAbstractButton *button = buttonOf(window, name);
    if (button && button->isEnabled() && button->isVisible()) {
        button->click();
        return {IHP_ANSWERED_PRESSED, QLatin1String(name)};
    }
    // A button that is there but cannot be pressed is a refusal; the key stands in only where the
    // window has no such button at all.
    if (button)
        return refuse(window, QStringLiteral("%1 is disabled").arg(QLatin1String(name)));
    if (!key)
        return refuse(window, QStringLiteral("no %1 button").arg(QLatin1String(name)));
    sendKey(window, key);
    return {IHP_ANSWERED_KEY, key == Qt::Key_Escape ? QStringLiteral("Escape") : QStringLiteral("Enter")};
}

// The button that answer presses, when the window has it and it takes a press.
QAbstractButton *answeringButton(const QWidget *window, std::uint32_t answer)
{
    const char *name = answer == IHP_ANSWER_OK      ? "BBOk"
        : answer == IHP_ANSWER_DONT_KNOW           ? "BBCancel"
        : answer == IHP_ANSWER_LEAVE               ? "BBOut"
                                                   : nullptr;
    QAbstractButton *button = name ? buttonOf(window, name) : nullptr;
    return button && button->isEnabled() && button->isVisible() ? button : nullptr;
}

} // namespace

QImage itemWindowPicture(QWidget *window)
{
    if (!window)
        return QImage();
    // The cut is made in the window's own units before grabbing: at a pixel ratio of 2, an 800 x
    // 600 window within the limit grabs as 1600 x 1200 and is scaled back to 800 x 600.
    const int side = int(IHP_MAX_PICTURE_SIDE);
    const QRect area(0, 0, std::min(window->width(), side), std::min(window->height(), side));
    QImage picture = window->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    // grab() gives device pixels; the window's own size is what is asked.
    if (picture.devicePixelRatio() != 1.0)
        picture = picture.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(1.0);
    return picture;
}

bool isScriptedAnswer(std::uint32_t answer)
{
    // Relies on the scripted answers being numbered without a gap from IHP_ANSWER_OK to
    // IHP_ANSWER_CLOSE.
    return answer >= IHP_ANSWER_OK && answer <= IHP_ANSWER_CLOSE;
}

// OK and BBCancel are told by presence alone; only BBOut also has its enabled state reported.
std::uint32_t itemWindowButtons(const QWidget *window)
{
    std::uint32_t buttons = 0;
    if (buttonOf(window, "BBOk"))
        buttons |= IHP_BUTTON_OK;
    if (buttonOf(window, "BBCancel"))
        buttons |= IHP_BUTTON_DONT_KNOW;
    if (QAbstractButton *leave = buttonOf(window, "BBOut")) {
        buttons |= IHP_BUTTON_LEAVE;
        if (leave->isEnabled())
            buttons |= IHP_BUTTON_LEAVE_ENABLED;
    }
    return buttons;
}

AnswerResult giveScriptedAnswer(QWidget *window, std::uint32_t answer)
{
    if (!window)
        return {IHP_ANSWERED_NO_WINDOW, QString()};
    switch (answer) {
    case IHP_ANSWER_OK:
        return press(window, "BBOk", Qt::Key_Return);
    case IHP_ANSWER_DONT_KNOW:
        return press(window, "BBCancel", Qt::Key_Escape);
    case IHP_ANSWER_LEAVE:
        // BBOut has no key to stand in for it, so a window without that button refuses the answer
        // and is closed.
        return press(window, "BBOut", 0);
    case IHP_ANSWER_CLOSE:
        window->close();
        return {IHP_ANSWERED_CLOSED, QString()};
    default:
        return {IHP_ANSWERED_NO_WINDOW, QStringLiteral("answer %1 is not scripted").arg(answer)};
    }
}

ItemWindowWatch::ItemWindowWatch(std::uint32_t answer, std::uint32_t answerAfterMs,
                                 std::uint64_t parentWindowId, Callbacks callbacks)
    : answer_(answer)
    , answerAfterMs_(answerAfterMs)
    , parentWindowId_(parentWindowId)
    , callbacks_(std::move(callbacks))
{
    qApp->installEventFilter(this);
}

ItemWindowWatch::~ItemWindowWatch()
{
    qApp->removeEventFilter(this);
}

bool ItemWindowWatch::answerMissed() const
{
    return isScriptedAnswer(answer_) && !windowSeen_;
}

// Returns false on every path, so the window gets its events as if nobody watched.
bool ItemWindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    // A window that ends hides: it is still drawn as it was.
    if (event->type() == QEvent::Hide && window_ && watched == window_.data()) {
        if (endPictureWanted_ && !endPictureDone_)
            endPictureNow();
        return false;
    }
    if (event->type() != QEvent::Show || windowSeen_ || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Popups, tool tips and other window types are passed over and leave windowSeen_ unset, so a
    // later real window is still caught.
    const Qt::WindowType type = widget->windowType();
    if (!widget->isWindow() || (type != Qt::Window && type != Qt::Dialog))
        return false;
    window_ = widget;
    windowSeen_ = true;

    // Only a platform with foreign windows can place it above the parent's.
    if (parentWindowId_ && QGuiApplication::platformName() == QLatin1String("xcb")
        && widget->windowHandle() && !widget->windowHandle()->transientParent()) {
        parentWindow_.reset(QWindow::fromWinId(WId(parentWindowId_)));
        if (parentWindow_)
            widget->windowHandle()->setTransientParent(parentWindow_.get());
    }
    if (callbacks_.shown)
        callbacks_.shown(widget, itemWindowButtons(widget));
    // The timer takes an int, so longer delays are capped: 3000000000 ms becomes 2147483647.
    if (pictureAfterMs_)
        QTimer::singleShot(int(std::min<std::uint32_t>(*pictureAfterMs_, INT_MAX)), Qt::PreciseTimer, this,
                           [this] { pictureNow(); });
    // Steps take precedence: once set, the scripted answer's timer is never started.
    if (steps_)
        steps_->start(widget);
    else if (isScriptedAnswer(answer_))
        QTimer::singleShot(int(std::min<std::uint32_t>(answerAfterMs_, INT_MAX)), Qt::PreciseTimer, this,
                           [this] { answerNow(); });
    return false;
}

void ItemWindowWatch::setSteps(const QStringList &steps, std::uint32_t pauseMs)
{
    steps_ = std::make_unique<ItemStepDriver>(
        steps,
        [this](int index, const StepResult &result) {
            if (callbacks_.stepDone)
                callbacks_.stepDone(index, result);
        },
        [this](const QString &why) {
            if (callbacks_.answered)
                callbacks_.answered({IHP_ANSWERED_CLOSED, why});
        });
    steps_->setPause(int(std::min<std::uint32_t>(pauseMs, INT_MAX)));
}

// May be called once for each kind, as the two are kept apart. The optional tells a delay of 0, a
// picture right after showing, from no timed picture.
void ItemWindowWatch::takePicture(std::uint32_t pictureAfterMs)
{
    if (pictureAfterMs == IHP_PICTURE_AT_END)
        endPictureWanted_ = true;
    else
        pictureAfterMs_ = pictureAfterMs;
}

void ItemWindowWatch::sendPicture(const QImage &picture)
{
    if (picture.isNull()) {
        if (callbacks_.noPicture)
            callbacks_.noPicture(IHP_NO_PICTURE_FAILED);
    } else if (callbacks_.picture) {
        callbacks_.picture(picture);
    }
}

void ItemWindowWatch::endPictureNow(QAbstractButton *pressed)
{
    // The timed picture is answered first, also when it is too late for it.
    if (pictureAfterMs_ && !pictureDone_)
        pictureNow();
    endPictureDone_ = true;
    if (!window_) {
        if (callbacks_.noPicture)
            callbacks_.noPicture(windowSeen_ ? IHP_NO_PICTURE_WINDOW_GONE : IHP_NO_PICTURE_NO_WINDOW);
        return;
    }
    // The button is drawn down only for the grab and then put back, so the real click that follows
    // starts from its former state.
    const bool wasDown = pressed && pressed->isDown();
    if (pressed)
        pressed->setDown(true);
    const QImage picture = itemWindowPicture(window_);
    if (pressed)
        pressed->setDown(wasDown);
    sendPicture(picture);
}

void ItemWindowWatch::pictureNow()
{
    if (pictureDone_)
        return;
    // Set before anything else, so that the answer released below does not wait for the picture
    // again.
    pictureDone_ = true;
    if (!window_ || !window_->isVisible()) {
        if (callbacks_.noPicture)
            callbacks_.noPicture(IHP_NO_PICTURE_WINDOW_GONE);
    } else {
        sendPicture(itemWindowPicture(window_));
    }
    // With the answer due at 100 ms and the picture at 500, answerNow() only leaves this flag at
    // 100; the answer is given here, right after the picture.
    if (answerWaitsForPicture_)
        answerNow();
}

void ItemWindowWatch::finish()
{
    // Steps that did not run are reported ahead of missing pictures.
    if (steps_)
        steps_->finish(windowSeen_);
    if (pictureAfterMs_ && !pictureDone_) {
        // Also makes a picture timer that is still pending do nothing when it fires.
        pictureDone_ = true;
        if (callbacks_.noPicture)
            callbacks_.noPicture(windowSeen_ ? IHP_NO_PICTURE_WINDOW_GONE : IHP_NO_PICTURE_NO_WINDOW);
    }
    // A window still up when the call returned ended there.
    if (endPictureWanted_ && !endPictureDone_)
        endPictureNow();
}

void ItemWindowWatch::answerNow()
{
    if (pictureAfterMs_ && !pictureDone_) {
        answerWaitsForPicture_ = true;
        return;
    }
    // A modal dialog opened over the item window takes the answer first, since it blocks the
    // window beneath.
    QWidget *target = QApplication::activeModalWidget();
    if (!target || !target->isVisible())
        target = window_;
    if (!target || !target->isVisible())
        return; // the window ended on its own
    // Must come before the answer: a click runs its handlers at once and may hide the window. The
    // Hide event then finds endPictureDone_ set and takes no second picture. An answer that goes
    // to another dialog leaves the end picture for later.
    if (endPictureWanted_ && !endPictureDone_ && target == window_)
        endPictureNow(answeringButton(target, answer_));
    const AnswerResult result = giveScriptedAnswer(target, answer_);
    if (callbacks_.answered)
        callbacks_.answered(result);
}
