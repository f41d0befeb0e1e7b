#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Runs action on the next modal window to appear, from inside its modal
// loop. Schedule it before the call that shows the window. If no modal
// window appears within timeoutMs, onTimeout runs instead (by default it
// does nothing), so a test fails on its checks rather than hanging.
inline void whenModalShown(std::function<void(QWidget *)> action, int timeoutMs = 5000,
                           std::function<void()> onTimeout = {})
{
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action = std::move(action), onTimeout = std::move(onTimeout), deadline, poll]() {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            action(modal);
            *poll = nullptr; // break the self-reference
            return;
        }
        if (deadline->hasExpired()) {
            if (onTimeout)
                onTimeout();
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(5, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    QTimer::singleShot(0, [poll] {
        if (*poll)
            (*poll)();
    });
}
