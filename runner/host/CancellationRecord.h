#pragma once

// The record of the first request to stop, which a platform's handler of
// termination requests writes (Cancellation_*.cpp).

// The first call wins; async-signal-safe, any thread.
void recordCancellationRequest(int signalNumber);
