#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler is shown
// in an error box instead of unwinding through the event loop.
class BenchApplication : public QApplication {
public:
    BenchApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
