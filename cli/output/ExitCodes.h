#pragma once

// Exit statuses of the commands, one per kind of failure, so a script can
// tell them apart. Listed in `itembench --help`, `itembench run --help`
// and the README.
enum ExitCode : int {
    ExitOk = 0,                 // every run ended with 1, 2 or 5; no check failed
    ExitCheckFailed = 1,        // `check`: a check failed
    ExitUsage = 2,              // bad command line or settings file
    ExitNotLoadable = 3,        // library missing or not loadable
    ExitMissingEntryPoints = 4, // entry points missing
    ExitCrashed = 5,            // the module crashed
    ExitHung = 6,               // the module hung or ran past --timeout
    ExitContract = 7,           // a result other than 1, 2, 5, a null text, a refused leave
    ExitWriteFailed = 8,        // a report could not be written (standard output, --junit, --report, --screenshot)
    // Stopped by a termination signal: 128 + its number, as a shell says it
    // (129 SIGHUP, 130 SIGINT, 143 SIGTERM); Cancellation::exitStatusFor.
    ExitCancelledBase = 128,
};

// The exit status table as the help texts show it.
const char *exitCodeHelp();
