/*
 * keep_warm.h - a quiet process that keeps Wine ready between runs.
 */
#ifndef WINDOWS_HOST_KEEP_WARM_H
#define WINDOWS_HOST_KEEP_WARM_H

/* The option that starts the host program in this mode, and its argument:
 * how many seconds without an item host it stays. */
#define KEEP_WARM_OPTION "--keep-warm"

/* Holds the prefix's desktop and, by being there, its Wine server and
 * services, until no item host has run for idleSeconds. Returns at once
 * when another keeper of the prefix runs. Returns the exit status. */
int keep_warm(unsigned idleSeconds);

/* Tells a keeper of the prefix that an item host started: a host often
 * lives a fifth of a second, less than the keeper's look at the process
 * list, which then missed it and left while runs still came. */
void keep_warm_host_started(void);

#endif
