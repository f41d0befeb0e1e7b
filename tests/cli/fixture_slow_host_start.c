/*
 * fixture_slow_host_start.c - preloaded into itembench, it holds an item
 * host back for half a second before it can greet, so that a test of the
 * host's start limit never races a fast machine. itembench itself is left
 * alone.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void holdItemHostBack(void)
{
    char arguments[4096];
    FILE *file = fopen("/proc/self/cmdline", "rb");
    if (!file)
        return;
    const size_t length = fread(arguments, 1, sizeof arguments, file);
    fclose(file);
    for (size_t at = 0; at < length; at += strlen(arguments + at) + 1) {
        if (strncmp(arguments + at, "--item-host", length - at) == 0) {
            usleep(500 * 1000);
            return;
        }
    }
}
