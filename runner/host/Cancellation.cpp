/*
 * Keeps the first stop request in a lock-free atomic and turns it into a single requested()
 * signal.
 */
#include "Cancellation.h"

#include "CancellationRecord.h"

#include <QTimer>

#include <atomic>

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler stores it");
std::atomic<int> requestedSignal{0};

} // namespace

void recordCancellationRequest(int signalNumber)
{
    int none = 0;
    // The exchange succeeds only while the record is 0: once SIGINT is stored, a later SIGTERM
    // changes nothing.
    requestedSignal.compare_exchange_strong(none, signalNumber);
}

Cancellation &Cancellation::instance()
{
    static Cancellation cancellation;
    return cancellation;
}

int Cancellation::signalNumber()
{
    return requestedSignal.load();
}

void Cancellation::request(int signalNumber)
{
    recordCancellationRequest(signalNumber);
    // Not from inside the caller's own handling: as a signal would come.
    QTimer::singleShot(0, this, [this] { announce(); });
}

void Cancellation::announce()
{
    // Several requests can each lead here, so later arrivals must not emit again.
    if (announced_ || !isRequested())
        return;
    announced_ = true;
    emit requested(signalNumber());
}
