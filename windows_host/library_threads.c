/*
 * Counts the threads this process has gained since a list taken before a library is loaded.
 * library_threads_note_before_load stores the current ids, and library_threads_running lists again
 * and counts those that are neither stored nor started inside certain Windows libraries. The note
 * has to come first: with an empty table the host's own threads would be counted too.
 */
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
    /* A thread snapshot covers the whole system whatever process id is passed, hence the owner
       check in the loop. */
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

typedef LONG(WINAPI *QueryThreadFn)(HANDLE thread, int what, void *out, ULONG size, ULONG *written);

/* Threads that Windows keeps for the process, not for whoever caused them:
 * COM's RPC threads (a Qt module's OleInitialize) and the thread pool's
 * workers. They run no code of the library and outlive it by design. */
static int isServiceThread(DWORD id)
{
    static const wchar_t *const serviceLibraries[] = {L"rpcrt4.dll", L"combase.dll", L"ole32.dll", L"ntdll.dll"};
    enum { THREAD_QUERY_START_ADDRESS = 9 };
    static QueryThreadFn query;
    if (!query)
        query = (QueryThreadFn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread");
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    void *start = NULL;
    /* If the query fails, start stays NULL and the thread is counted as the library's. */
    if (thread && query)
        query(thread, THREAD_QUERY_START_ADDRESS, &start, sizeof start, NULL);
    if (thread)
        CloseHandle(thread);
    HMODULE library = NULL;
    if (!start
        || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               (const wchar_t *)start, &library))
        return 0;
    /* A thread is judged by the module that holds its start address: one that starts inside
       ntdll.dll is left out. A listed library that is not loaded gives NULL, which cannot equal
       the module found. */
    for (size_t i = 0; i < sizeof serviceLibraries / sizeof serviceLibraries[0]; ++i)
        if (library == GetModuleHandleW(serviceLibraries[i]))
            return 1;
    return 0;
}

static void countNew(DWORD id, void *count)
{
    if (!isHostThread(id) && !isServiceThread(id))
        ++*(uint32_t *)count;
}

void library_threads_note_before_load(void)
{
    hostThreadCount = 0;
    forEachThread(remember, NULL);
}

/* Gives 0 also when the threads could not be listed. */
uint32_t library_threads_running(void)
{
    uint32_t count = 0;
    forEachThread(countNew, &count);
    return count;
}
