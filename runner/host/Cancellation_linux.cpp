#include "Cancellation.h"

// Linux: the termination signals, through a self-pipe.

#include "CancellationRecord.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may do next to nothing: it records the signal and
// writes to this pipe; the event loop reads the other end (self-pipe).
int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    recordCancellationRequest(signalNumber);
    const char byte = 1;
    // A full pipe already holds a request that has not been read yet.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void drainSignalPipe()
{
    char bytes[64];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace

bool Cancellation::catchTerminationSignals()
{
    if (signalPipe[0] >= 0)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        drainSignalPipe();
        announce();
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

QString Cancellation::signalName(int signalNumber)
{
    if (const char *abbreviation = sigabbrev_np(signalNumber))
        return QStringLiteral("SIG") + QLatin1String(abbreviation);
    return QStringLiteral("signal %1").arg(signalNumber);
}

