/*
 * faulty_item_module.c - the bench's own item module with one fault added,
 * for the tests of `itembench check`.
 *
 * It loads the real plug-in (ITEM_MODULE_PLUGIN_PATH) privately, passes
 * every call through, and breaks the contract in the one way its build
 * chooses:
 *
 *   FAULT_NULL_TEXT          GetMyQuestion returns a null pointer
 *   FAULT_UNTERMINATED_TEXT  GetMyEntAnswer returns a text with no terminator
 *                            within 64 K code units
 *   FAULT_IGNORES_ITEM_LIMIT the window is shown without its item limit
 *   FAULT_LEAVE_RETURNS_DONE "Выйти из теста" ends the window with 1
 *   FAULT_KEEPS_STATE        GetMyReturnIntValue2 counts the windows shown
 *                            since the first load (built with -z nodelete, so
 *                            a release does not take the count away)
 *   FAULT_LEAVES_WINDOW      DestroyMyDLGForm leaves the window alive
 *   FAULT_GETTER_CRASH       GetMyCorrectAnswer crashes once a window was shown
 *   FAULT_HANGS_IN_DESTROY   DestroyMyDLGForm never returns
 *   FAULT_RETURNS_ZERO       PrepareAndShowModal shows the window, then
 *                            returns 0 whatever ended it
 *   FAULT_WINDOWLESS_ZERO    PrepareAndShowModal returns 0 without a window
 *   FAULT_LONG_TEXT_CRASH    PrepareAndShowModal crashes on a Text longer
 *                            than 300 code units (a fixed-size copy)
 *   FAULT_SHOW_CRASH         PrepareAndShowModal crashes every time, in a
 *                            function of its own (squareOf)
 *   FAULT_TWO_CRASH_PLACES   PrepareAndShowModal crashes in copyText on a Text
 *                            longer than 300 code units, in copyImageName on
 *                            a TestImageFN longer than 300
 *   FAULT_MISUSES_MEMORY     GetMyCorrectAnswer returns memory it has freed,
 *                            and PrepareAndShowModal loses 100 bytes a call
 *   FAULT_REFUSES_START      PrepareStartT returns 1 for every start, valid
 *                            or not (as one that misreads the record does)
 *   FAULT_LATE_THREAD_CRASH  PrepareAndShowModal leaves a thread that crashes
 *                            200 ms after the window closed
 *   FAULT_LEAVES_THREAD      PrepareAndShowModal leaves a thread that sleeps
 *                            for a minute, then crashes
 *   FAULT_CRASHES_ONCE       PrepareAndShowModal crashes on the third window
 *                            shown by any process, counted in the file named
 *                            by FAULTY_WINDOW_COUNT (none: never)
 *   FAULT_ENDS_CHECKER       PrepareStartT with month 13 crashes the process
 *                            that started its host (SIGSEGV); each load
 *                            appends "CHECKER HOST", the ids of that process
 *                            and of the host, to the file named by
 *                            FAULTY_CHECKER_LOG, when set
 *
 * Without a fault defined it is a plain pass-through.
 */
#define _GNU_SOURCE

#include "item_module_api.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef FAULT_ENDS_CHECKER
#include <signal.h>
#include <unistd.h>
#endif

#if defined(FAULT_LATE_THREAD_CRASH) || defined(FAULT_LEAVES_THREAD)
#include <pthread.h>
#include <time.h>
#ifdef FAULT_LATE_THREAD_CRASH
#define LATE_THREAD_PAUSE {0, 200 * 1000 * 1000}
#else
#define LATE_THREAD_PAUSE {60, 0}
#endif
#endif

static void *inner;
static PrepareStartTFn innerPrepareStartT;
static PrepareAndShowModalFn innerPrepareAndShowModal;
static ItemIntFn innerDestroyMyDLGForm;
static ItemTextFn innerGetMyQuestion;
static ItemTextFn innerGetMyScriptForReturn;
static ItemTextFn innerGetMyEntAnswer;
static ItemTextFn innerGetMyCorrectAnswer;
static ItemIntFn innerGetMyReturnIntValue1;
static ItemIntFn innerGetMyReturnIntValue2;
static ItemIntFn innerGetMyResult;

static int32_t windowsShown;

#ifdef FAULT_UNTERMINATED_TEXT
static ItemChar16 longText[65536 + 16];
#endif

#if defined(FAULT_LONG_TEXT_CRASH) || defined(FAULT_TWO_CRASH_PLACES)
static size_t textLength(const ItemChar16 *text)
{
    size_t length = 0;
    while (text && text[length])
        ++length;
    return length;
}
#endif

#ifdef FAULT_SHOW_CRASH
/* Not inlined, so that the crash is in a frame of its own under its name. */
__attribute__((noinline)) static int squareOf(const volatile int *value)
{
    return *value * *value;
}

/* Null, unknown to the compiler, which would otherwise make a trap of it. */
static const volatile int *volatile nowhere;
#endif

#ifdef FAULT_TWO_CRASH_PLACES
/* Two fixed-size copies that overrun, each made certain to crash in a
 * frame of its own, so that the two crashes differ below the same call. */
static volatile int *volatile nothing;

__attribute__((noinline)) static void copyText(const ItemChar16 *text)
{
    if (textLength(text) > 300)
        *nothing = 1;
}

__attribute__((noinline)) static void copyImageName(const ItemChar16 *name)
{
    if (textLength(name) > 300)
        *nothing = 2;
}
#endif

#ifdef LATE_THREAD_PAUSE
/* Outlives the window, and by then the library too. */
static void *crashLater(void *unused)
{
    struct timespec pause = LATE_THREAD_PAUSE;
    (void)unused;
    nanosleep(&pause, NULL);
    *(volatile int *)NULL = 1;
    return NULL;
}
#endif

#ifdef FAULT_CRASHES_ONCE
/* The windows shown so far by every process, one more with this one. */
static long countWindow(void)
{
    const char *path = getenv("FAULTY_WINDOW_COUNT");
    FILE *file = path ? fopen(path, "a+") : NULL;
    long count = 0;
    if (!file)
        return 0;
    rewind(file);
    while (fgetc(file) != EOF)
        ++count;
    fputc('w', file);
    fclose(file);
    return count + 1;
}
#endif

static void *resolve(const char *name)
{
    void *address = dlsym(inner, name);
    if (!address) {
        fprintf(stderr, "faulty item module: %s missing in the real module\n", name);
        abort();
    }
    return address;
}

__attribute__((constructor)) static void openInner(void)
{
    inner = dlopen(ITEM_MODULE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!inner) {
        fprintf(stderr, "faulty item module: %s\n", dlerror());
        abort();
    }
    innerPrepareStartT = (PrepareStartTFn)resolve("PrepareStartT");
    innerPrepareAndShowModal = (PrepareAndShowModalFn)resolve("PrepareAndShowModal");
    innerDestroyMyDLGForm = (ItemIntFn)resolve("DestroyMyDLGForm");
    innerGetMyQuestion = (ItemTextFn)resolve("GetMyQuestion");
    innerGetMyScriptForReturn = (ItemTextFn)resolve("GetMyScriptForReturn");
    innerGetMyEntAnswer = (ItemTextFn)resolve("GetMyEntAnswer");
    innerGetMyCorrectAnswer = (ItemTextFn)resolve("GetMyCorrectAnswer");
    innerGetMyReturnIntValue1 = (ItemIntFn)resolve("GetMyReturnIntValue1");
    innerGetMyReturnIntValue2 = (ItemIntFn)resolve("GetMyReturnIntValue2");
    innerGetMyResult = (ItemIntFn)resolve("GetMyResult");
#ifdef FAULT_UNTERMINATED_TEXT
    for (size_t i = 0; i + 1 < sizeof longText / sizeof longText[0]; ++i)
        longText[i] = 'x';
#endif
#ifdef FAULT_ENDS_CHECKER
    {
        const char *path = getenv("FAULTY_CHECKER_LOG");
        FILE *log = path ? fopen(path, "a") : NULL;
        if (log) {
            fprintf(log, "%ld %ld\n", (long)getppid(), (long)getpid());
            fclose(log);
        }
    }
#endif
}

__attribute__((destructor)) static void closeInner(void)
{
    if (inner)
        dlclose(inner);
}

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
#ifdef FAULT_ENDS_CHECKER
    if (sr.idtSLMonth == 13)
        kill(getppid(), SIGSEGV);
#endif
#ifdef FAULT_REFUSES_START
    innerPrepareStartT(sr);
    return 1;
#endif
    return innerPrepareStartT(sr);
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    ++windowsShown;
#ifdef FAULT_LONG_TEXT_CRASH
    /* What a fixed buffer overrun does sooner or later, made certain. */
    if (textLength(rpch.Text) > 300)
        *(volatile int *)NULL = 1;
#endif
#ifdef FAULT_TWO_CRASH_PLACES
    copyText(rpch.Text);
    copyImageName(rpch.TestImageFN);
#endif
#ifdef FAULT_SHOW_CRASH
    if (squareOf(nowhere) >= 0)
        return ITEM_RESULT_DONE;
#endif
#ifdef FAULT_MISUSES_MEMORY
    {
        char *volatile lost = malloc(100);
        if (lost)
            lost[0] = 1;
    }
#endif
#ifdef FAULT_IGNORES_ITEM_LIMIT
    rpch.SecondsTO = 0;
#endif
#ifdef FAULT_WINDOWLESS_ZERO
    return 0;
#endif
#ifdef FAULT_CRASHES_ONCE
    if (countWindow() == 3)
        *(volatile int *)NULL = 1;
#endif
    const int32_t result = innerPrepareAndShowModal(rpch);
#ifdef LATE_THREAD_PAUSE
    {
        pthread_t thread;
        if (pthread_create(&thread, NULL, crashLater, NULL) == 0)
            pthread_detach(thread);
    }
#endif
#ifdef FAULT_RETURNS_ZERO
    (void)result;
    return 0;
#endif
#ifdef FAULT_LEAVE_RETURNS_DONE
    if (result == ITEM_RESULT_LEAVE_TEST)
        return ITEM_RESULT_DONE;
#endif
    return result;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
#if defined(FAULT_LEAVES_WINDOW)
    return 0;
#elif defined(FAULT_HANGS_IN_DESTROY)
    for (volatile int spinning = 1; spinning;) {
    }
    return 0;
#else
    return innerDestroyMyDLGForm();
#endif
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
#ifdef FAULT_NULL_TEXT
    return NULL;
#else
    return innerGetMyQuestion();
#endif
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return innerGetMyScriptForReturn();
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
#ifdef FAULT_UNTERMINATED_TEXT
    return longText;
#else
    return innerGetMyEntAnswer();
#endif
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
#ifdef FAULT_GETTER_CRASH
    if (windowsShown > 0)
        return *(const ItemChar16 *volatile *)NULL;
#endif
#ifdef FAULT_MISUSES_MEMORY
    {
        /* A copy freed before it is returned: the caller reads freed
         * memory. Kept far from the allocator's own words at the start of
         * the block, so that outside a memory checker it usually reads as
         * intended, as such faults do. */
        enum { units = 1024, at = units - 8 };
        static const ItemChar16 answer[] = {'4', 0};
        ItemChar16 *block = malloc(units * sizeof *block);
        ItemChar16 *volatile copy;
        if (!block)
            return answer;
        copy = block + at;
        memcpy(copy, answer, sizeof answer);
        free(block);
        return copy;
    }
#endif
    return innerGetMyCorrectAnswer();
}

ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void)
{
    return innerGetMyReturnIntValue1();
}

ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void)
{
#ifdef FAULT_KEEPS_STATE
    return windowsShown;
#else
    return innerGetMyReturnIntValue2();
#endif
}

ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void)
{
    return innerGetMyResult();
}
