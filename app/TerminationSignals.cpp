#include "TerminationSignals.h"

#include "Cancellation.h"
#include "Dialogs.h"

#include <QCoreApplication>
#include <QWidget>

#include <cstdio>

namespace {

// Nobody may be there to answer a message box any more (the session is
// ending, a script sent the signal): what the close has to say goes to
// standard error, and nothing keeps the process from ending.
void reportOnStandardError()
{
    BenchDialogs::setMessageHandler([](BenchDialogs::MessageKind, const QString &text) {
        std::fprintf(stderr, "itembench: %s\n", text.toLocal8Bit().constData());
    });
}

} // namespace

bool closeOnTerminationSignals(QWidget *window)
{
    Cancellation &cancellation = Cancellation::instance();
    if (!cancellation.catchTerminationSignals())
        return false;
    // A run in progress sees the request by itself and ends its host; the
    // window may close in the middle of it, which saves the inputs.
    QObject::connect(&cancellation, &Cancellation::requested, window, [window] {
        reportOnStandardError();
        window->close();
        // Also ends a modal window's loop, should one be open.
        QCoreApplication::exit(0);
    });
    return true;
}
