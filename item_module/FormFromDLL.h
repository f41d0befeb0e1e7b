#pragma once

#include "TestRecords.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QTimer;
namespace Ui {
class TFormFromDLL;
}

// The modal window of one test item. It keeps the item's description, runs
// the item and lesson time limits on a one-second timer, shows the elapsed
// share of the running limit, and ends with 1 ("Готово" or a limit ran out),
// 2 ("Не знаю", Escape or the frame's close) or 5 ("Выйти из теста").
// It opens with the focus on "Не знаю"; Enter and Space press the focused
// button.
//
// No Q_OBJECT on purpose: a plug-in copy of this class must leave nothing
// registered with Qt once it is unloaded.
class TFormFromDLL : public QDialog {
public:
    explicit TFormFromDLL(QWidget *parent = nullptr);
    ~TFormFromDLL() override;

    // Prepares the window for r, shows it modally and returns the value that
    // ended it. The window is hidden afterwards, not freed.
    std::int32_t PrepareAndShowModal(const TRecTest &r);

    // One tick of TimerMain.
    void TimerMainTimer();

    QTimer *timerMain() const { return TimerMain; }

    // The item being shown.
    TRecTest bufRMyTest;

    // Deletes every window of this module still alive.
    static void deleteAllAlive();

protected:
    // Escape and the frame's close both end the window with 2.
    void reject() override;

private:
    // Elapsed milliseconds measured on the steady clock from the moment the
    // window was prepared; the lesson's from its start, relating the start
    // to the wall clock only once, when the window is prepared.
    std::int64_t itemElapsedMs() const;
    std::int64_t lessonElapsedMs() const;
    void endOnLimit();

    std::unique_ptr<Ui::TFormFromDLL> ui;
    QTimer *TimerMain = nullptr;
    std::int64_t steadyAtBegin_ = 0;
    std::int64_t lessonElapsedAtBegin_ = 0;
};
