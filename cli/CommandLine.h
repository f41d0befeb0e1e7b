#pragma once

// Whether the command line asks for a command rather than the bench window:
// a first argument that is no option (a command such as `run`, or a wrong
// one), or --help, -h, --version.
bool isCommandLine(int argc, char **argv);

// The commands of `itembench`: `run`, `--help`, `--version`. Returns the
// exit status.
int runCommandLine(int argc, char **argv);
