#include "library_threads.h"

#include <windows.h>
#include <tlhelp32.h>

enum { MAX_HOST_THREADS = 1024 };

static DWORD hostThreads[MAX_HOST_THREADS];
static int hostThreadCount;

static int isHostThread(DWORD id)
{
    for (int i = 0; i < hostThreadCount; ++i)
        if (hostThreads[i] == id)
            return 1;
    return 0;
}

/* Calls seen for each thread of this process; 0 when none could be listed. */
static int forEachThread(void (*seen)(DWORD id, void *context), void *context)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self)
            seen(entry.th32ThreadID, context);
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return 1;
}

static void remember(DWORD id, void *unused)
{
    (void)unused;
    if (hostThreadCount < MAX_HOST_THREADS)
        hostThreads[hostThreadCount++] = id;
}

static void countNew(DWORD id, void *count)
{
    if (!isHostThread(id))
        ++*(uint32_t *)count;
}

void library_threads_note_before_load(void)
{
    hostThreadCount = 0;
    forEachThread(remember, NULL);
}

uint32_t library_threads_running(void)
{
    uint32_t count = 0;
    forEachThread(countNew, &count);
    return count;
}
