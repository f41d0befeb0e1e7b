#pragma once

#include "ModalDriver.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// The value a window is ended with when a drive action left it open, e.g.
// because a check failed and returned early. No item window ends with it.
inline constexpr int kAbandoned = 99;

// Calls show(), a call that shows a modal window and returns how it ended,
// and runs drive() on that window from inside its modal loop. A window that
// drive() leaves open is ended with kAbandoned, so a failed check never
// leaves the test hanging. If show() returns without drive() having run (no
// window appeared, or it ended before it could be driven), the test fails,
// and the pending drive action is dropped rather than let loose on a later
// window.
template <typename Show>
auto runModal(std::function<void(QWidget *)> drive, Show show)
{
    auto pending = std::make_shared<bool>(true);
    auto ran = std::make_shared<bool>(false);
    whenModalShown([drive = std::move(drive), pending, ran](QWidget *modal) {
        if (!*pending)
            return;
        *pending = false;
        *ran = true;
        QPointer<QWidget> window(modal);
        drive(modal);
        if (window && window->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                dialog->done(kAbandoned);
            else
                window->close();
        }
    });
    auto result = show();
    *pending = false;
    if (!*ran)
        QTest::qFail("the modal window was not driven", __FILE__, __LINE__);
    return result;
}

// Clicks the named push button of window, as a user would with the mouse.
inline bool clickButton(QWidget *window, const char *name)
{
    auto *button = window->findChild<QPushButton *>(QLatin1String(name));
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}
