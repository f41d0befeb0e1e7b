#pragma once

// Watches a person answer the item window and writes down what they do as
// the steps (ItemStep.h) that do it again: clicks on buttons, radio buttons
// and check boxes, what ends up typed in each field (one step per edit,
// once focus leaves the field or the window ends), choices in combo and
// list boxes, the keys that answer (Enter, Escape, function keys and
// shortcuts outside fields) and the window's close button. Controls are
// named as ControlFinder finds them. A control acted on that was not yet
// there or not enabled when the step before it was taken gets a "wait
// for" first, so that a replay waits as the person did; a person's pauses
// are no steps.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;
class QWindow;

class ItemWindowRecorder : public QObject {
public:
    // recorded is told of each step as it is known, in order.
    explicit ItemWindowRecorder(std::function<void(const QString &step)> recorded);
    ~ItemWindowRecorder() override;

    // The call is over: what was typed and not yet written is written.
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Field {
        QString text;       // as last written down, or as focus found it
        bool edited = false; // keys reached it since
    };

    void hook(QWidget *widget);
    void buttonClicked(QAbstractButton *button);
    void windowClosing(QWindow *window);
    void keyPressed(QWidget *receiver, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    // step makes the step's text of the control's name, quoted.
    void record(QWidget *control, const std::function<QString(const QString &quotedName)> &step);
    void emitStep(const QString &step);
    void flushFields(QWidget *except = nullptr);
    void flushField(QWidget *field);
    void noteReadyControls();

    std::function<void(const QString &)> recorded_;
    QSet<QObject *> hooked_;
    QHash<QWidget *, Field> fields_;
    QSet<QWidget *> ready_; // controls shown and enabled as the last step was taken
    QElapsedTimer sinceLastStep_;
    // A click told ahead of its signal (a mouse release on the button), so
    // that it comes before whatever the module's handler opens.
    QPointer<QAbstractButton> clickTold_;
    // A key written down: the clicks it brings (a default button) are its own.
    bool keyTaking_ = false;
    bool windowSeen_ = false;
    bool stepTurn_ = false; // a step was written in this turn of the event loop
    bool finished_ = false;
};
