#pragma once

// The Linux item host's report of a crash: a handler for the signals of a
// fault, on an alternate stack, that writes a CRASH frame (the fault
// address, the faulting instruction and its callers' return addresses, the
// module map) and then lets the signal end the host as it would have.
// Everything the handler does is async-signal-safe; naming the addresses
// is left to the parent (StackSymbolizer.h).

#include <cstdint>

// Installs the handlers. out: the protocol's output.
void installCrashCapture(int out);

// The call under way (IHP_CALL_...), named by the report.
void setCrashCaptureCall(std::uint16_t call);

// The protocol's output has one owner at a time, taken and given back
// atomically: the host's GUI thread for each frame it writes, or a crash
// report. A crash on another thread while a frame is being written waits
// (a bounded time) for the frame's end, so the report never lands inside
// it; a frame begun once a report has the output never starts: the
// writing thread waits for the signal to end the process.
void beginProtocolWrite();
void endProtocolWrite();
