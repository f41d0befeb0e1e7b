#pragma once

// Answering an item window by script instead of by a person: in the item
// host, and in-process where a command runs the built-in module.

#include "ItemStepDriver.h"
#include "item_host_protocol.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QImage;

class QWidget;
class QWindow;

struct AnswerResult {
    std::uint32_t outcome = IHP_ANSWERED_NO_WINDOW; // IHP_ANSWERED_...
    QString detail;
};

// Which of BBOk, BBCancel and BBOut the window has (IHP_BUTTON_... bits).
std::uint32_t itemWindowButtons(const QWidget *window);

// Gives window the answer (IHP_ANSWER_OK .. IHP_ANSWER_CLOSE): presses the
// button found by its object name, else sends the key (Enter, Escape).
// A refused answer closes the window, so that the call showing it returns.
AnswerResult giveScriptedAnswer(QWidget *window, std::uint32_t answer);

// The window as it is drawn now, its client area without the frame, cut
// to IHP_MAX_PICTURE_SIDE each way. Works on every platform, offscreen too.
QImage itemWindowPicture(QWidget *window);

// Watches, while it lives, for the window that a call shows: makes it
// transient for a parent window given by its native id (where the platform
// knows foreign windows), reports it, takes its picture when one is asked
// for, and gives it the scripted answer answerAfterMs after it was shown,
// or takes its steps.
// IHP_ANSWER_PERSON and IHP_ANSWER_WAIT leave it alone. An answer due
// before the picture waits for it, so the picture shows the window as it
// was before anyone answered.
class ItemWindowWatch : public QObject {
public:
    struct Callbacks {
        std::function<void(QWidget *window, std::uint32_t buttons)> shown;
        std::function<void(const AnswerResult &)> answered;
        // The picture asked for, or why there is none (IHP_NO_PICTURE_...).
        std::function<void(const QImage &)> picture;
        std::function<void(std::uint32_t why)> noPicture;
        // Each step's result, when steps were set (setSteps).
        std::function<void(int index, const StepResult &)> stepDone;
    };

    ItemWindowWatch(std::uint32_t answer, std::uint32_t answerAfterMs, std::uint64_t parentWindowId,
                    Callbacks callbacks);
    ~ItemWindowWatch() override;

    // Whether an answer was scripted but no window came to take it; then
    // the caller reports IHP_ANSWERED_NO_WINDOW.
    bool answerMissed() const;

    // Asks for a picture of the window pictureAfterMs after it is shown;
    // IHP_PICTURE_AT_END asks for one of the window as it ended, which
    // comes after the timed one. Set before the window shows.
    void takePicture(std::uint32_t pictureAfterMs);
    // Steps that drive the window once it shows, in place of the scripted
    // answer; a window they leave open is closed and told to answered
    // (IHP_ANSWERED_CLOSED, with why). Set before the window shows.
    // pauseMs: a pause before each step, its control marked, for a person
    // watching.
    void setSteps(const QStringList &steps, std::uint32_t pauseMs = 0);
    // After the call: a picture asked for that was neither taken nor
    // refused is reported missing (no window, or it ended too soon).
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answerNow();
    void pictureNow();
    // The window as it ends; pressed, the button that ends it, drawn down.
    void endPictureNow(QAbstractButton *pressed = nullptr);
    void sendPicture(const QImage &picture);

    std::uint32_t answer_;
    std::uint32_t answerAfterMs_;
    std::uint64_t parentWindowId_;
    Callbacks callbacks_;
    QPointer<QWidget> window_;
    std::unique_ptr<QWindow> parentWindow_;
    bool windowSeen_ = false;
    std::optional<std::uint32_t> pictureAfterMs_;
    bool pictureDone_ = false;
    bool answerWaitsForPicture_ = false;
    bool endPictureWanted_ = false;
    bool endPictureDone_ = false;
    std::unique_ptr<ItemStepDriver> steps_;
};

// Whether answer is one that someone scripted (not a person, not waiting).
bool isScriptedAnswer(std::uint32_t answer);
