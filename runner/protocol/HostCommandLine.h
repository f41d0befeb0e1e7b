#pragma once

// The options a parent starts an item host with. The Linux host reads them
// from itembench's own command line; the Windows hosts take the same ones.

// The hidden option that turns itembench into the Linux host, and the one
// that sets its heartbeat interval.
inline constexpr const char *kItemHostOption = "--item-host";
inline constexpr const char *kHeartbeatOption = "--heartbeat-ms";
// Asks a host to make and throw away a window after HELLO (HostOptions::prepareFirstWindow).
inline constexpr const char *kPrepareWindowOption = "--prepare-window";
