#include "faults.h"

#include "item_host_protocol.h"
#include "wire.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

volatile uint16_t currentCall = IHP_CALL_NONE;

static const char *exceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "datatype misalignment";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_FLT_INVALID_OPERATION: return "invalid floating-point operation";
    case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case 0x0EEDFADEu: return "Delphi exception";
    case 0xE06D7363u: return "C++ exception";
    default: return "exception";
    }
}

/* What a report is built in: nothing on the faulting thread's stack (it
 * may have overflowed) and nothing from the heap (it may be what broke).
 * One report per process: the first thread that faults makes it. */
#define LONGEST_PATH 32768
static wchar_t modulePath[LONGEST_PATH];
static char modulePathUtf8[3 * LONGEST_PATH];
static uint64_t addresses[IHP_MAX_CRASH_FRAMES];
static char map[256 * 1024];
static unsigned char crashFrame[64 + 8 * IHP_MAX_CRASH_FRAMES + sizeof map];
static char place[sizeof modulePathUtf8 + 32];
static char description[sizeof place + 128];
static unsigned char faultFrame[64 + 2 * sizeof description];
static volatile LONG reporting;

/* The module's file as UTF-8 in modulePathUtf8, however long; 0 when
 * there is none. */
static int modulePathOf(HMODULE module)
{
    const DWORD length = GetModuleFileNameW(module, modulePath, LONGEST_PATH);
    /* A path that fills the buffer was cut and may lack its terminator. */
    if (length == 0 || length >= LONGEST_PATH)
        return 0;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, modulePath, (int)length, modulePathUtf8,
                                          (int)sizeof modulePathUtf8 - 1, NULL, NULL);
    if (bytes <= 0)
        return 0;
    modulePathUtf8[bytes] = 0;
    return 1;
}

/* "name.dll+0x1234" for a code address, or the bare address. */
static void describePlace(const void *address, char *out, size_t size)
{
    HMODULE module = NULL;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                               | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (const wchar_t *)address, &module)
        && module && modulePathOf(module)) {
        const char *name = strrchr(modulePathUtf8, '\\');
        name = name ? name + 1 : modulePathUtf8;
        snprintf(out, size, "%s+0x%lx", name,
                 (unsigned long)((const char *)address - (const char *)module));
    } else {
        snprintf(out, size, "%p", address);
    }
}

/* The faulting instruction, then the callers' return addresses. */
static size_t walkStack(const CONTEXT *faulting, uint64_t *addresses, size_t most)
{
    size_t count = 0;
#if defined(_WIN64)
    static CONTEXT context; /* large for a stack that may have overflowed */
    context = *faulting;
    while (count < most && context.Rip) {
        addresses[count++] = context.Rip;
        DWORD64 imageBase = 0;
        RUNTIME_FUNCTION *function = RtlLookupFunctionEntry(context.Rip, &imageBase, NULL);
        if (!function) {
            /* A leaf function: its return address is on top of the stack. */
            if (IsBadReadPtr((const void *)context.Rsp, sizeof(DWORD64)))
                break;
            context.Rip = *(const DWORD64 *)context.Rsp;
            context.Rsp += sizeof(DWORD64);
            continue;
        }
        void *handlerData = NULL;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                         &establisher, NULL);
    }
#else
    /* i386 code keeps no unwind tables: follow the chain of saved frame
     * pointers as far as it stays on readable memory and goes up. */
    addresses[count++] = faulting->Eip;
    const DWORD *frame = (const DWORD *)faulting->Ebp;
    while (count < most && frame && !IsBadReadPtr(frame, 2 * sizeof(DWORD))) {
        const DWORD returnAddress = frame[1];
        const DWORD *caller = (const DWORD *)frame[0];
        if (!returnAddress)
            break;
        addresses[count++] = returnAddress;
        if (caller <= frame)
            break;
        frame = caller;
    }
#endif
    return count;
}

/* Lines "start-end r-xp 00000000 00:00 0 path" for the modules the
 * addresses fall in, as a Linux module map has them. */
static size_t moduleMap(const uint64_t *addresses, size_t count, char *out, size_t size)
{
    HMODULE seen[IHP_MAX_CRASH_FRAMES];
    size_t seenCount = 0;
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        HMODULE module = NULL;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                    | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                (const wchar_t *)(uintptr_t)addresses[i], &module)
            || !module)
            continue;
        int known = 0;
        for (size_t j = 0; j < seenCount; ++j)
            known |= seen[j] == module;
        if (known)
            continue;
        seen[seenCount++] = module;
        if (!modulePathOf(module))
            continue;
        const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)module;
        const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)((const char *)module + dos->e_lfanew);
        const uint64_t start = (uint64_t)(uintptr_t)module;
        const int written = snprintf(out + used, size - used, "%llx-%llx r-xp 00000000 00:00 0 %s\n",
                                     (unsigned long long)start,
                                     (unsigned long long)(start + nt->OptionalHeader.SizeOfImage),
                                     modulePathUtf8);
        if (written < 0 || (size_t)written >= size - used)
            break;
        used += (size_t)written;
    }
    return used;
}

static void reportStack(const EXCEPTION_POINTERS *pointers)
{
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    const size_t count = walkStack(pointers->ContextRecord, addresses, IHP_MAX_CRASH_FRAMES);
    const size_t mapSize = moduleMap(addresses, count, map, sizeof map);
    const int accessViolation = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2;
    Frame frame;
    frame_begin_in(&frame, IHP_MSG_CRASH, crashFrame, sizeof crashFrame);
    frame_u16(&frame, currentCall);
    frame_u32(&frame, (uint32_t)record->ExceptionCode);
    frame_u32(&frame, accessViolation ? (uint32_t)record->ExceptionInformation[0] : 0);
    frame_u32(&frame, accessViolation ? 1 : 0);
    frame_u64(&frame, accessViolation ? (uint64_t)record->ExceptionInformation[1] : 0);
    frame_u32(&frame, (uint32_t)count);
    for (size_t i = 0; i < count; ++i)
        frame_u64(&frame, addresses[i]);
    frame_bytes(&frame, map, mapSize);
    frame_send(&frame);
}

static LONG WINAPI reportUnhandled(EXCEPTION_POINTERS *pointers)
{
    /* A second thread that faults meanwhile waits for the first report to
     * end the process. */
    if (InterlockedExchange(&reporting, 1) != 0) {
        for (;;)
            Sleep(INFINITE);
    }
    reportStack(pointers);
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    describePlace(record->ExceptionAddress, place, sizeof place);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        const ULONG_PTR kind = record->ExceptionInformation[0];
        const char *verb = kind == 1 ? "writing" : kind == 8 ? "executing" : "reading";
        snprintf(description, sizeof description, "%s (0x%08lX) %s address %p at %s",
                 exceptionName(record->ExceptionCode), (unsigned long)record->ExceptionCode, verb,
                 (void *)record->ExceptionInformation[1], place);
    } else {
        snprintf(description, sizeof description, "%s (0x%08lX) at %s",
                 exceptionName(record->ExceptionCode), (unsigned long)record->ExceptionCode, place);
    }
    Frame frame;
    frame_begin_in(&frame, IHP_MSG_FAULT, faultFrame, sizeof faultFrame);
    frame_u16(&frame, currentCall);
    frame_u32(&frame, (uint32_t)record->ExceptionCode);
    frame_ascii(&frame, description);
    frame_send(&frame);
    /* The module's state is unknown: no DllMain, no atexit. */
    TerminateProcess(GetCurrentProcess(), IHP_EXIT_FAULT);
    return EXCEPTION_EXECUTE_HANDLER;
}

void faults_install(void)
{
    SetUnhandledExceptionFilter(reportUnhandled);
    /* No message box of the system for a missing library or a bad disk. */
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}
