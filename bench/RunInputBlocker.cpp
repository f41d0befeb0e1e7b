/*
 * Holds back user input for one window by filtering the events of the whole application. The
 * filter is in place exactly as long as the object lives. An event is swallowed only if it is user
 * input and its receiver belongs to that window, so painting and timers go on.
 */
#include "RunInputBlocker.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

RunInputBlocker::RunInputBlocker(QWidget *window)
    : window_(window)
{
    // A filter on the window alone would not see events sent to its child widgets.
    qApp->installEventFilter(this);
}

RunInputBlocker::~RunInputBlocker()
{
    qApp->removeEventFilter(this);
}

bool RunInputBlocker::eventFilter(QObject *watched, QEvent *event)
{
    // Once the window is destroyed, window_ is null and nothing is blocked. The widget check also
    // makes the cast below valid.
    if (!window_ || !isUserInput(event->type()) || !watched->isWidgetType())
        return false;
    // Only a close the user asks for through the window system is input; the
    // program's own close (the bench ending on a signal) goes through.
    if (event->type() == QEvent::Close && !event->spontaneous())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A dialog is its own top-level window even when this window is its parent, so it keeps its
    // input.
    if (widget->window() != window_)
        return false;
    // Returning true stops delivery, but a close event starts out accepted and would still close
    // the window unless ignored.
    event->ignore();
    return true;
}
