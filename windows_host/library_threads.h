/*
 * library_threads.h - the threads a library started and left running after
 * its release: they run code that is gone, or crash whoever goes on after
 * it. Threads born after the load are the library's; the host starts none
 * of its own from then on.
 */
#ifndef WINDOWS_HOST_LIBRARY_THREADS_H
#define WINDOWS_HOST_LIBRARY_THREADS_H

#include <stdint.h>

/* Just before the load: the threads that are the host's. */
void library_threads_note_before_load(void);

/* After the release: how many threads born since the load still run. */
uint32_t library_threads_running(void);

#endif
