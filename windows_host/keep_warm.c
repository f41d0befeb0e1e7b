/*
 * keep_warm.c - Wine closes a desktop about a second after its last process
 * leaves, and a new one costs the next run a fifth of a second; the Wine
 * server, with the services it started, ends some time after its last
 * process, and a new one costs over a second. A process that holds the
 * desktop keeps all of them: it stays while item hosts come and go and
 * leaves once none has run for a while.
 */
#include "keep_warm.h"

#include <windows.h>
#include <tlhelp32.h>

static int isItemHost(const WCHAR *name)
{
    return lstrcmpiW(name, L"item-host-32.exe") == 0 || lstrcmpiW(name, L"item-host-64.exe") == 0;
}

/* Whether an item host other than this process runs in the prefix. */
static int itemHostRunning(void)
{
    const DWORD self = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    int found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        found = entry.th32ProcessID != self && isItemHost(entry.szExeFile);
    CloseHandle(snapshot);
    return found;
}

/* Set by every item host at its start; the keeper waits on it. */
static HANDLE hostStartedEvent(void)
{
    return CreateEventW(NULL, FALSE, FALSE, L"Local\\itembench-item-host-started");
}

void keep_warm_host_started(void)
{
    /* The handle stays open for the host's life, so that a keeper that
     * starts meanwhile finds the same event. */
    static HANDLE started;
    if (!started)
        started = hostStartedEvent();
    if (started)
        SetEvent(started);
}

int keep_warm(unsigned idleSeconds)
{
    /* One keeper per prefix: a second one leaves at once. */
    HANDLE only = CreateMutexW(NULL, TRUE, L"Local\\itembench-keep-warm");
    if (!only || GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;
    /* Connects this process to the desktop, starting it when needed. */
    GetDesktopWindow();
    const HANDLE started = hostStartedEvent();
    const ULONGLONG idleMs = (ULONGLONG)idleSeconds * 1000;
    ULONGLONG lastSeen = GetTickCount64();
    for (;;) {
        /* A host that started wakes the keeper; one that runs long is
         * seen in the process list. */
        const int hostStarted = started ? WaitForSingleObject(started, 500) == WAIT_OBJECT_0 : (Sleep(500), 0);
        const ULONGLONG now = GetTickCount64();
        if (hostStarted || itemHostRunning())
            lastSeen = now;
        else if (now - lastSeen >= idleMs)
            return 0;
    }
}
