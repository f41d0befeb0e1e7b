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

// Set while the host itself writes a frame: a crash on another thread
// meanwhile sends no frame of its own into the middle of it.
void setCrashCaptureWriting(bool writing);
