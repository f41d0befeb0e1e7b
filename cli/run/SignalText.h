#pragma once

// A signal in the command line's words.

#include <QString>

// "signal 11 (SIGSEGV, Segmentation fault)"; "signal N" for one without a name.
QString signalText(int signal);

// "SIGTERM"; empty for a number without a name.
QString signalAbbreviation(int signal);
