#include "TerminationSignals.h"

#include "Dialogs.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may do next to nothing, so it only writes to this pipe;
// the event loop reads the other end and does the closing (self-pipe).
int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a close that has not been done yet.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void drainSignalPipe()
{
    char bytes[64];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
}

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
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier] {
        drainSignalPipe();
        notifier->setEnabled(false); // one close is enough
        reportOnStandardError();
        window->close();
        // Also ends a modal window's loop, should one be open.
        QCoreApplication::exit(0);
    });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (int signalNumber : kTerminationSignals) {
        struct sigaction previous;
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
        sigaddset(&handled, signalNumber);
    }
    // A mask inherited from the parent would hold them back for good.
    ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    return true;
}
