#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, a window takes no input from the user, as if a modal
// window of its own were open: no keys, no clicks, no wheel, no closing by
// the user. Unlike a disabled window it looks as it did and keeps
// repainting.
class RunInputBlocker : public QObject {
public:
    explicit RunInputBlocker(QWidget *window);
    ~RunInputBlocker() override;
    RunInputBlocker(const RunInputBlocker &) = delete;
    RunInputBlocker &operator=(const RunInputBlocker &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window_;
};
