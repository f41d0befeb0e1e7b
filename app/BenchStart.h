#pragma once

// Opens the bench window and runs the message loop until it closes;
// returns the program's exit status.
int runBench(int argc, char **argv);
