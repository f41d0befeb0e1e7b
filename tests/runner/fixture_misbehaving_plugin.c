/*
 * fixture_misbehaving_plugin.c - an item plug-in without a window that
 * misbehaves in one place on request, for tests of isolated runs.
 *
 * ITEMBENCH_FIXTURE_MISBEHAVE="<what>@<where>[,<what>@<where>...]" chooses
 * it, read when the plug-in is loaded and at each call; the requests for one
 * place are carried out in their order:
 *   what   segv      writes through a null pointer
 *          abort     calls abort()
 *          exit3     calls exit(3)
 *          spin      loops for ever without returning to its caller
 *          child     starts `sleep 302` in the host's process group
 *          daemon    starts `sleep 301` in a session of its own (setsid)
 *          stacktext a text getter returns a pointer into its own stack frame
 *          freedtext a text getter returns a pointer into memory it freed
 *          badtext   a text getter returns "ab", a lone surrogate, "cd"
 *          ctltext   a text getter returns "a", U+0001, "b", U+001B, "c",
 *                    characters XML 1.0 has no place for
 *          say       writes "misbehaving fixture in <where>" to standard error
 *          ramble    writes 1 MiB of 'r' to standard error, no line break
 *          longtext  a text getter returns 65535 units of 'x'
 *          threadsegv starts a thread that writes through a null pointer as
 *                    soon as the calling thread is inside write() with a
 *                    frame of 64 KiB or more (after 10 s at the latest)
 *          latesegv  starts a thread that writes through a null pointer
 *                    300 ms later, whatever the host is doing then
 *          overflow  recurses until its stack overflows
 *          threadoverflow the same on a thread of its own, waited for
 *          heap      spoils the heap's record of a block, then frees it (the C
 *                    library aborts)
 *   where  load   a constructor that runs while the library is loaded
 *          unload a destructor that runs while it is released
 *          or the name of one of the ten entry points
 * ITEMBENCH_FIXTURE_PIDFILE, when set, gets the process id of each process
 * started, one a line.
 * Unset, it behaves: PrepareAndShowModal returns 1, the text getters "",
 * the others 0.
 *
 * Built with FIXTURE_MISSPELT, it exports GetMyCorectAnswer instead of
 * GetMyCorrectAnswer.
 */
#define _GNU_SOURCE

#include "item_module_api.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const ItemChar16 emptyText[1] = {0};

/* Returns once the child runs `sleep`, so that whoever looks at it then
 * sees the program, not a copy of the host: the pipe's write end closes
 * on exec. */
static void start(const char *seconds, int ownSession)
{
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        close(started[0]);
        if (ownSession)
            setsid();
        execlp("sleep", "sleep", seconds, (char *)NULL);
        _exit(127);
    }
    close(started[1]);
    char ignored;
    while (child > 0 && read(started[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(started[0]);
    const char *pidFile = getenv("ITEMBENCH_FIXTURE_PIDFILE");
    FILE *file = pidFile && child > 0 ? fopen(pidFile, "a") : NULL;
    if (file) {
        fprintf(file, "%d\n", (int)child);
        fclose(file);
    }
}

static const ItemChar16 *stackText(void)
{
    ItemChar16 local[8] = {'g', 'o', 'n', 'e', 0};
    const ItemChar16 *volatile escaped = local;
    return escaped;
}

static const ItemChar16 *freedText(void)
{
    static const ItemChar16 text[] = {'f', 'r', 'e', 'e', 'd', ' ', 't', 'e', 'x', 't', 0};
    ItemChar16 *block = malloc(sizeof text);
    if (!block)
        return emptyText;
    memcpy(block, text, sizeof text);
    ItemChar16 *volatile kept = block;
    free(block);
    return kept;
}

static const ItemChar16 loneSurrogateText[] = {'a', 'b', 0xD800, 'c', 'd', 0};
static const ItemChar16 controlText[] = {'a', 0x01, 'b', 0x1B, 'c', 0};

static const ItemChar16 *longText(void)
{
    static ItemChar16 text[65536];
    for (size_t i = 0; i + 1 < sizeof text / sizeof text[0]; ++i)
        text[i] = 'x';
    return text;
}

/* Whether the thread is in the write system call with a long frame, as
 * /proc tells: the host also writes a few short frames of its own after a
 * getter returns, and the crash is to come while the getter's long text is
 * on its way. */
static int inLongWrite(pid_t thread)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/syscall", (int)thread);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char line[256] = {0};
    const ssize_t got = read(fd, line, sizeof line - 1);
    close(fd);
    long number = -1;
    unsigned long target = 0, buffer = 0, count = 0;
    return got > 0 && sscanf(line, "%ld %lx %lx %lx", &number, &target, &buffer, &count) == 4 && number == 1
           && count >= 65536;
}

static void *crashOnceWriting(void *caller)
{
    const pid_t thread = (pid_t)(intptr_t)caller;
    const time_t giveUpAt = time(NULL) + 10;
    while (!inLongWrite(thread) && time(NULL) < giveUpAt)
        usleep(50);
    volatile int *nowhere = NULL;
    *nowhere = 1;
    return NULL;
}

static volatile int deeper = 1; /* always: only the compiler does not know */

static int overflowStack(volatile char *below)
{
    volatile char room[4096];
    room[0] = below ? below[0] : 1;
    return deeper ? overflowStack(room) + room[1] : room[0];
}

static void *overflowOnThread(void *unused)
{
    (void)unused;
    overflowStack(NULL);
    return NULL;
}

static void corruptHeap(void)
{
    char *volatile block = malloc(24);
    /* The allocator's record of the block's size, just in front of it;
     * volatile, so that the compiler keeps what no C program may do. */
    volatile size_t *record = (volatile size_t *)(void *)block - 1;
    *record = ~(size_t)0;
    free(block);
}

static void *crashLater(void *unused)
{
    (void)unused;
    usleep(300 * 1000);
    volatile int *nowhere = NULL;
    *nowhere = 1;
    return NULL;
}

static int requested(const char *request, size_t length, const char *what)
{
    return length == strlen(what) && strncmp(request, what, length) == 0;
}

/* Carries out what was asked for at where; a text getter's text, or NULL. */
static const ItemChar16 *misbehaveIn(const char *where)
{
    const char *request = getenv("ITEMBENCH_FIXTURE_MISBEHAVE");
    const ItemChar16 *text = NULL;
    while (request && *request) {
        const char *end = strchr(request, ',');
        const size_t size = end ? (size_t)(end - request) : strlen(request);
        const char *at = memchr(request, '@', size);
        const size_t placeLength = at ? size - (size_t)(at + 1 - request) : 0;
        if (at && placeLength == strlen(where) && strncmp(at + 1, where, placeLength) == 0) {
            const size_t length = (size_t)(at - request);
            if (requested(request, length, "segv")) {
                volatile int *nowhere = NULL;
                *nowhere = 1;
            } else if (requested(request, length, "abort")) {
                abort();
            } else if (requested(request, length, "exit3")) {
                exit(3);
            } else if (requested(request, length, "spin")) {
                volatile unsigned long turns = 0;
                for (;;)
                    ++turns;
            } else if (requested(request, length, "child")) {
                start("302", 0);
            } else if (requested(request, length, "daemon")) {
                start("301", 1);
            } else if (requested(request, length, "stacktext")) {
                text = stackText();
            } else if (requested(request, length, "freedtext")) {
                text = freedText();
            } else if (requested(request, length, "badtext")) {
                text = loneSurrogateText;
            } else if (requested(request, length, "ctltext")) {
                text = controlText;
            } else if (requested(request, length, "longtext")) {
                text = longText();
            } else if (requested(request, length, "threadsegv")) {
                pthread_t crasher;
                if (pthread_create(&crasher, NULL, crashOnceWriting, (void *)(intptr_t)gettid()) == 0)
                    pthread_detach(crasher);
            } else if (requested(request, length, "latesegv")) {
                pthread_t crasher;
                if (pthread_create(&crasher, NULL, crashLater, NULL) == 0)
                    pthread_detach(crasher);
            } else if (requested(request, length, "overflow")) {
                overflowStack(NULL);
            } else if (requested(request, length, "threadoverflow")) {
                pthread_t overflowing;
                if (pthread_create(&overflowing, NULL, overflowOnThread, NULL) == 0)
                    pthread_join(overflowing, NULL);
            } else if (requested(request, length, "heap")) {
                corruptHeap();
            } else if (requested(request, length, "ramble")) {
                static char rambling[1024 * 1024];
                memset(rambling, 'r', sizeof rambling);
                fwrite(rambling, 1, sizeof rambling, stderr);
                fflush(stderr);
            } else if (requested(request, length, "say")) {
                fprintf(stderr, "misbehaving fixture in %s\n", where);
                fflush(stderr);
            }
        }
        request = end ? end + 1 : NULL;
    }
    return text;
}

__attribute__((constructor)) static void fixtureLoaded(void)
{
    misbehaveIn("load");
}

__attribute__((destructor)) static void fixtureUnloaded(void)
{
    misbehaveIn("unload");
}

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    (void)sr;
    misbehaveIn("PrepareStartT");
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    (void)rpch;
    misbehaveIn("PrepareAndShowModal");
    return ITEM_RESULT_DONE;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    misbehaveIn("DestroyMyDLGForm");
    return 0;
}

#define TEXT_GETTER(name)                          \
    ITEM_EXPORT const ItemChar16 *ITEM_CALL name(void) \
    {                                              \
        const ItemChar16 *text = misbehaveIn(#name); \
        return text ? text : emptyText;            \
    }
#define NUMBER_GETTER(name)                  \
    ITEM_EXPORT int32_t ITEM_CALL name(void) \
    {                                        \
        misbehaveIn(#name);                  \
        return 0;                            \
    }

TEXT_GETTER(GetMyQuestion)
TEXT_GETTER(GetMyScriptForReturn)
TEXT_GETTER(GetMyEntAnswer)
#ifdef FIXTURE_MISSPELT
/* The usual slip: one letter short. */
TEXT_GETTER(GetMyCorectAnswer)
#else
TEXT_GETTER(GetMyCorrectAnswer)
#endif
NUMBER_GETTER(GetMyReturnIntValue1)
NUMBER_GETTER(GetMyReturnIntValue2)
NUMBER_GETTER(GetMyResult)
