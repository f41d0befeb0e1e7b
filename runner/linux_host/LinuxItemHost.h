#pragma once

// The Linux item host: itembench started with --item-host, which loads one
// item module at its parent's request and makes its calls, speaking the
// protocol of protocol/item_host_protocol.h over its standard input and
// output.

// Whether the command line asks for the item host.
bool isItemHostCommandLine(int argc, char **argv);

// Runs the host until its parent says QUIT or goes away; the exit status
// is one of IHP_EXIT_....
int runLinuxItemHost(int argc, char **argv);
