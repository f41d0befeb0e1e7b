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

/* "name.dll+0x1234" for a code address, or the bare address. */
static void describePlace(const void *address, char *out, size_t size)
{
    HMODULE module = NULL;
    char path[MAX_PATH];
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                               | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (const char *)address, &module)
        && module && GetModuleFileNameA(module, path, sizeof path)) {
        const char *name = strrchr(path, '\\');
        name = name ? name + 1 : path;
        snprintf(out, size, "%s+0x%lx", name,
                 (unsigned long)((const char *)address - (const char *)module));
    } else {
        snprintf(out, size, "%p", address);
    }
}

static LONG WINAPI reportUnhandled(EXCEPTION_POINTERS *pointers)
{
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    char place[MAX_PATH + 32];
    char description[600];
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
    frame_begin(&frame, IHP_MSG_FAULT);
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
