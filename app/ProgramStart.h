#pragma once

// What the program's start does differently per platform.

// Linux: this same program is the Linux item host; started as one, runs it
// and returns true with its exit status. Windows hosts are programs of their
// own, so on Windows it is never one.
bool runAsItemHost(int argc, char **argv, int *exitStatus);

// Whether the bench window has somewhere to be shown.
bool displayAvailable();
