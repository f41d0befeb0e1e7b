/*
 * fixture_item_plugin.c - an item plug-in without a window, for tests of the
 * library run and for the library-run benchmark.
 *
 * It answers at once and echoes what it received through its getters:
 *
 *   PrepareAndShowModal   the value in the environment variable
 *                         ITEMBENCH_FIXTURE_RESULT, read at each call
 *                         (unset or empty: 1, "done")
 *   GetMyQuestion         the received Text
 *   GetMyScriptForReturn  the received MyScript
 *   GetMyEntAnswer        every received integer, as "name=value" separated
 *                         by single spaces: the seven integers of the item
 *                         record, then the nine of the start record that the
 *                         last PrepareStartT brought
 *   GetMyCorrectAnswer    TestImageFN|TestSoundFN|TestMovieFN
 *   GetMyReturnIntValue1  the received ID
 *   GetMyReturnIntValue2  how many PrepareAndShowModal calls there were since
 *                         this copy was loaded, this one included
 *   GetMyResult           how many DestroyMyDLGForm calls there were since
 *                         this copy was loaded
 *
 * A null text pointer received is echoed as "(null)", so that a caller
 * passing one instead of an empty string is seen.
 *
 * When the environment variable ITEMBENCH_FIXTURE_CALL_LOG names a file, the
 * plug-in appends one line to it when it is loaded ("load <path it was
 * loaded from>"), one per entry point call (the entry point's name) and one
 * when it is unloaded ("unload"). The file outlives the plug-in, so a test
 * sees what happened even after the library was released. When
 * ITEMBENCH_FIXTURE_LOAD_HOLD_MS is set too, the Linux plug-in stays that
 * long in its load after noting it, so that loads in several processes
 * overlap and a test can count how many run at once.
 *
 * Built with FIXTURE_WITHOUT_<name> defined, the plug-in lacks that entry
 * point; built with FIXTURE_FAULT_IN_GETTER, GetMyEntAnswer writes through a
 * null pointer (with FIXTURE_SPOIL_HEAP too, after spoiling the heap, so
 * that whatever allocates next faults); built with
 * FIXTURE_OVERFLOW_IN_SHOW, PrepareAndShowModal recurses until its stack
 * overflows; built with FIXTURE_NULL_ENT_ANSWER, GetMyEntAnswer returns a
 * null pointer instead of a text; built with FIXTURE_HANG_IN_SHOW,
 * PrepareAndShowModal spins for ever without a message loop; built with
 * FIXTURE_READS_INPUT, PrepareAndShowModal first reads its standard input
 * to the end; built with FIXTURE_MANY_EXPORTS, it also exports 40000 data
 * names, far more than a LOADED frame could list; built with
 * FIXTURE_LEAVES_THREAD (Windows), PrepareAndShowModal starts a thread that
 * sleeps for a minute, which nothing ends; built with
 * FIXTURE_STARTS_PROCESS (Windows), PrepareAndShowModal starts
 * rundll32.exe on this DLL's LingerForTests, a process that sleeps for
 * five minutes and that nothing waits for; built with FIXTURE_NEEDS_DLL
 * (Windows), it imports fixtureNeededValue from item_fixture_needed_64.dll,
 * a DLL that is nowhere, so that it does not load.
 *
 * The same source builds the Windows modules (MinGW), so that a Windows run
 * and a Linux run of the same item must report the same values.
 */
#define _GNU_SOURCE

#include "item_module_api.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <time.h>
#endif

#ifdef FIXTURE_MANY_EXPORTS
/* many_export_named_..._N, one byte each, their names as long as C++
 * names often are; \@ numbers the macro's expansions. A DLL
 * (64-bit only: no underscore to add) exports them through the linker
 * directives section. Inside a function, so that the compiler's idea of
 * the current section holds. */
#ifdef _WIN32
#define FIXTURE_EXPORT_IT "    .section .drectve\n    .ascii \" -export:many_export_named_at_length_as_a_mangled_cpp_function_is_\\@,data\"\n"
#else
#define FIXTURE_EXPORT_IT ""
#endif
__attribute__((used)) static void defineManyExports(void)
{
    __asm__ volatile(".macro fixture_many_export\n"
                     "    .data\n"
                     "    .globl many_export_named_at_length_as_a_mangled_cpp_function_is_\\@\n"
                     "many_export_named_at_length_as_a_mangled_cpp_function_is_\\@: .byte 0\n" FIXTURE_EXPORT_IT
                     ".endm\n"
                     ".rept 40000\n"
                     "    fixture_many_export\n"
                     ".endr\n"
                     "    .text\n");
}
#endif

static const ItemChar16 emptyText[1] = {0};

static ItemChar16 *question;
static ItemChar16 *script;
static ItemChar16 *entered;
static ItemChar16 *correct;
static TMyStartRecord start;
static int32_t receivedId;
static int32_t showCount;
static int32_t destroyCount;

static void note(const char *line)
{
    const char *path = getenv("ITEMBENCH_FIXTURE_CALL_LOG");
    if (!path || !*path)
        return;
    FILE *file = fopen(path, "ab"); /* "\n" alone on Windows too */
    if (!file)
        return;
    fprintf(file, "%s\n", line);
    fclose(file);
}

static size_t textLength(const ItemChar16 *text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

/* Copies of ASCII or UTF-16 texts; NULL only when memory ran out. */
static ItemChar16 *wideFromAscii(const char *text)
{
    const size_t length = strlen(text);
    ItemChar16 *copy = malloc((length + 1) * sizeof(ItemChar16));
    if (!copy)
        return NULL;
    for (size_t i = 0; i <= length; ++i)
        copy[i] = (ItemChar16)(unsigned char)text[i];
    return copy;
}

static ItemChar16 *copyText(const ItemChar16 *text)
{
    if (!text)
        return wideFromAscii("(null)");
    const size_t length = textLength(text);
    ItemChar16 *copy = malloc((length + 1) * sizeof(ItemChar16));
    if (copy)
        memcpy(copy, text, (length + 1) * sizeof(ItemChar16));
    return copy;
}

#ifdef FIXTURE_READS_INPUT
static void readInputToItsEnd(void)
{
    char buffer[4096];
#ifdef _WIN32
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got > 0)
        ;
#else
    while (fread(buffer, 1, sizeof buffer, stdin) > 0)
        ;
#endif
}
#endif

/* Unused in a copy built without PrepareAndShowModal. */
__attribute__((unused)) static ItemChar16 *joinFileNames(const TRecTestPChar *rpch)
{
    ItemChar16 *parts[3] = {copyText(rpch->TestImageFN), copyText(rpch->TestSoundFN),
                            copyText(rpch->TestMovieFN)};
    ItemChar16 *joined = NULL;
    if (parts[0] && parts[1] && parts[2]) {
        const size_t total = textLength(parts[0]) + textLength(parts[1]) + textLength(parts[2]) + 2;
        joined = malloc((total + 1) * sizeof(ItemChar16));
        if (joined) {
            size_t at = 0;
            for (int i = 0; i < 3; ++i) {
                if (i > 0)
                    joined[at++] = '|';
                const size_t length = textLength(parts[i]);
                memcpy(joined + at, parts[i], length * sizeof(ItemChar16));
                at += length;
            }
            joined[at] = 0;
        }
    }
    for (int i = 0; i < 3; ++i)
        free(parts[i]);
    return joined;
}

__attribute__((unused)) static ItemChar16 *renderIntegers(const TRecTestPChar *rpch)
{
    char buffer[512];
    snprintf(buffer, sizeof buffer,
             "ID=%ld MyTestType=%ld AnswersType=%ld WeightTest=%ld SecondsTO=%ld iidw1=%ld iidw2=%ld "
             "iCurSecForTO=%ld myLessonType=%ld idtSLYear=%ld idtSLMonth=%ld idtSLDay=%ld "
             "idtSLHour=%ld idtSLMin=%ld idtSLSec=%ld idtSLmSec=%ld",
             (long)rpch->ID, (long)rpch->MyTestType, (long)rpch->AnswersType, (long)rpch->WeightTest,
             (long)rpch->SecondsTO, (long)rpch->iidw1, (long)rpch->iidw2, (long)start.iCurSecForTO,
             (long)start.myLessonType, (long)start.idtSLYear, (long)start.idtSLMonth,
             (long)start.idtSLDay, (long)start.idtSLHour, (long)start.idtSLMin, (long)start.idtSLSec,
             (long)start.idtSLmSec);
    return wideFromAscii(buffer);
}

static void freeTexts(void)
{
    free(question);
    free(script);
    free(entered);
    free(correct);
    question = script = entered = correct = NULL;
}

static const ItemChar16 *orEmpty(const ItemChar16 *text)
{
    return text ? text : emptyText;
}

__attribute__((constructor)) static void fixtureLoaded(void)
{
    char line[4200];
#ifdef _WIN32
    HMODULE self = NULL;
    wchar_t widePath[MAX_PATH];
    char path[4 * MAX_PATH];
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                               | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (const wchar_t *)&fixtureLoaded, &self)
        && GetModuleFileNameW(self, widePath, MAX_PATH)
        && WideCharToMultiByte(CP_UTF8, 0, widePath, -1, path, sizeof path, NULL, NULL))
        snprintf(line, sizeof line, "load %s", path);
    else
        snprintf(line, sizeof line, "load ?");
#else
    Dl_info info;
    if (dladdr((const void *)&fixtureLoaded, &info) && info.dli_fname)
        snprintf(line, sizeof line, "load %s", info.dli_fname);
    else
        snprintf(line, sizeof line, "load ?");
#endif
    note(line);
#ifndef _WIN32
    const char *hold = getenv("ITEMBENCH_FIXTURE_LOAD_HOLD_MS");
    if (hold && *hold) {
        const long ms = atol(hold);
        struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&wait, NULL);
    }
#endif
}

__attribute__((destructor)) static void fixtureUnloaded(void)
{
    freeTexts();
    note("unload");
}

#ifndef FIXTURE_WITHOUT_PrepareStartT
ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    note("PrepareStartT");
    start = sr;
    return 0;
}
#endif

#ifdef FIXTURE_OVERFLOW_IN_SHOW
static volatile int deeper = 1; /* always: only the compiler does not know */

static int overflowStack(volatile char *below)
{
    volatile char room[4096];
    room[0] = below ? below[0] : 1;
    return deeper ? overflowStack(room) + room[1] : room[0];
}
#endif

#ifdef FIXTURE_SPOIL_HEAP
/* A freed block and the allocator's records around it, overwritten: the
 * next allocation follows them and faults. Volatile, so that the compiler
 * keeps what no C program may do. */
static void spoilHeap(void)
{
    char *volatile block = malloc(64);
    if (!block)
        return;
    free(block);
    for (volatile char *at = block - 16; at < block + 64; ++at)
        *at = (char)0xA5;
}
#endif

#if defined(FIXTURE_LEAVES_THREAD) && defined(_WIN32)
static DWORD WINAPI sleepOn(void *unused)
{
    (void)unused;
    Sleep(60000);
    return 0;
}
#endif

#if defined(FIXTURE_NEEDS_DLL) && defined(_WIN32)
__declspec(dllimport) int fixtureNeededValue(void);
#endif

#if defined(FIXTURE_STARTS_PROCESS) && defined(_WIN32)
/* rundll32's entry: the started process only waits. */
ITEM_EXPORT void ITEM_CALL LingerForTests(HWND window, HINSTANCE instance, char *arguments, int show)
{
    (void)window;
    (void)instance;
    (void)arguments;
    (void)show;
    Sleep(300000);
}

static void startLingeringProcess(void)
{
    HMODULE self = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (const char *)&LingerForTests, &self);
    char path[MAX_PATH];
    if (!GetModuleFileNameA(self, path, sizeof path))
        return;
    char commandLine[MAX_PATH + 64];
    snprintf(commandLine, sizeof commandLine, "rundll32.exe \"%s\",LingerForTests", path);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &startup, &started)) {
        CloseHandle(started.hThread);
        /* Up and sleeping before the host can end: under Wine under load a
         * 32-bit run at times found nothing left of a process only just made. */
        WaitForSingleObject(started.hProcess, 500);
        CloseHandle(started.hProcess);
    }
}
#endif

#ifndef FIXTURE_WITHOUT_PrepareAndShowModal
ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    note("PrepareAndShowModal");
#ifdef FIXTURE_OVERFLOW_IN_SHOW
    overflowStack(NULL);
#endif
#ifdef FIXTURE_READS_INPUT
    readInputToItsEnd();
#endif
#ifdef FIXTURE_HANG_IN_SHOW
    for (volatile int spinning = 1; spinning;)
        ;
#endif
#if defined(FIXTURE_STARTS_PROCESS) && defined(_WIN32)
    startLingeringProcess();
#endif
#if defined(FIXTURE_NEEDS_DLL) && defined(_WIN32)
    (void)fixtureNeededValue();
#endif
#if defined(FIXTURE_LEAVES_THREAD) && defined(_WIN32)
    {
        HANDLE thread = CreateThread(NULL, 0, sleepOn, NULL, 0, NULL);
        if (thread)
            CloseHandle(thread);
    }
#endif
    freeTexts();
    question = copyText(rpch.Text);
    script = copyText(rpch.MyScript);
    entered = renderIntegers(&rpch);
    correct = joinFileNames(&rpch);
    receivedId = rpch.ID;
    ++showCount;

    const char *result = getenv("ITEMBENCH_FIXTURE_RESULT");
    if (!result || !*result)
        return ITEM_RESULT_DONE;
    return (int32_t)strtol(result, NULL, 10);
}
#endif

#ifndef FIXTURE_WITHOUT_DestroyMyDLGForm
ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    note("DestroyMyDLGForm");
    ++destroyCount;
    return 0;
}
#endif

#ifndef FIXTURE_WITHOUT_GetMyQuestion
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    note("GetMyQuestion");
    return orEmpty(question);
}
#endif

#ifndef FIXTURE_WITHOUT_GetMyScriptForReturn
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    note("GetMyScriptForReturn");
    return orEmpty(script);
}
#endif

#ifndef FIXTURE_WITHOUT_GetMyEntAnswer
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    note("GetMyEntAnswer");
#ifdef FIXTURE_SPOIL_HEAP
    spoilHeap();
#endif
#ifdef FIXTURE_FAULT_IN_GETTER
    *(volatile int32_t *)(uintptr_t)0 = 1;
#endif
#ifdef FIXTURE_NULL_ENT_ANSWER
    return NULL;
#endif
    return orEmpty(entered);
}
#endif

#ifndef FIXTURE_WITHOUT_GetMyCorrectAnswer
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    note("GetMyCorrectAnswer");
    return orEmpty(correct);
}
#endif

#ifndef FIXTURE_WITHOUT_GetMyReturnIntValue1
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void)
{
    note("GetMyReturnIntValue1");
    return receivedId;
}
#endif

#ifndef FIXTURE_WITHOUT_GetMyReturnIntValue2
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void)
{
    note("GetMyReturnIntValue2");
    return showCount;
}
#endif

#ifndef FIXTURE_WITHOUT_GetMyResult
ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void)
{
    note("GetMyResult");
    return destroyCount;
}
#endif
