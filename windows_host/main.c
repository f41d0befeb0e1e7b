/*
 * item-host-32.exe / item-host-64.exe - the item host for Windows item
 * modules, run under Wine by the bench. It loads one module and makes the
 * calls its parent asks for, speaking the item host protocol over its
 * standard input and output (runner/protocol/item_host_protocol.h).
 *
 *   item-host-NN.exe --heartbeat-ms N
 *
 * The GUI thread runs a message loop all the time; frames from the parent
 * are read by a second thread and handled on the GUI thread between calls.
 */
#include "faults.h"
#include "item_host_protocol.h"
#include "item_window.h"
#include "keep_warm.h"
#include "library_threads.h"
#include "module.h"
#include "returned_text.h"
#include "window_steps.h"
#include "wire.h"

#include <windows.h>
#include <psapi.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Frames read by the reader thread, handled in order on the GUI thread. */
typedef struct Received {
    struct Received *next;
    size_t size;
    unsigned char bytes[];
} Received;

static struct {
    CRITICAL_SECTION lock;
    HANDLE ready;
    Received *first;
    Received *last;
} inbox;

static HANDLE input;
static ItemModule module;
/* TAKE_PICTURE: for the next PrepareAndShowModal. */
static int pictureWanted;
static uint32_t pictureAfterMs;
static int endPictureWanted;

static void sendError(const char *what)
{
    Frame frame;
    frame_begin(&frame, IHP_MSG_ERROR);
    frame_ascii(&frame, what);
    frame_send(&frame);
}

/* The connection is over: nothing the module holds is worth waiting for. */
static void quitOnProtocolError(const char *what)
{
    sendError(what);
    TerminateProcess(GetCurrentProcess(), IHP_EXIT_PROTOCOL_ERROR);
}

static int readExactly(void *buffer, DWORD size)
{
    DWORD done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!ReadFile(input, (char *)buffer + done, size - done, &got, NULL) || got == 0)
            return 0;
        done += got;
    }
    return 1;
}

static DWORD WINAPI readFrames(void *unused)
{
    (void)unused;
    for (;;) {
        unsigned char prefix[4];
        if (!readExactly(prefix, 4))
            TerminateProcess(GetCurrentProcess(), IHP_EXIT_PROTOCOL_ERROR); /* parent gone */
        const uint32_t length = (uint32_t)prefix[0] | (uint32_t)prefix[1] << 8
                                | (uint32_t)prefix[2] << 16 | (uint32_t)prefix[3] << 24;
        if (length < 2 || length > IHP_MAX_FRAME_BYTES)
            quitOnProtocolError("frame length out of range");
        Received *frame = malloc(sizeof(Received) + length);
        if (!frame)
            quitOnProtocolError("out of memory for a frame");
        frame->next = NULL;
        frame->size = length;
        if (!readExactly(frame->bytes, length))
            TerminateProcess(GetCurrentProcess(), IHP_EXIT_PROTOCOL_ERROR);
        EnterCriticalSection(&inbox.lock);
        if (inbox.last)
            inbox.last->next = frame;
        else
            inbox.first = frame;
        inbox.last = frame;
        LeaveCriticalSection(&inbox.lock);
        SetEvent(inbox.ready);
    }
    return 0;
}

static Received *nextFrame(void)
{
    EnterCriticalSection(&inbox.lock);
    Received *frame = inbox.first;
    if (frame) {
        inbox.first = frame->next;
        if (!inbox.first)
            inbox.last = NULL;
    }
    LeaveCriticalSection(&inbox.lock);
    return frame;
}

static void sendEntering(uint16_t call)
{
    currentCall = call;
    Frame frame;
    frame_begin(&frame, IHP_MSG_ENTERING);
    frame_u16(&frame, call);
    frame_send(&frame);
}

static void sendReturned(uint16_t call, int32_t value, uint32_t textState, const wchar_t *text,
                         size_t count)
{
    Frame frame;
    frame_begin(&frame, IHP_MSG_RETURNED);
    frame_u16(&frame, call);
    frame_i32(&frame, value);
    frame_text(&frame, textState, text, count);
    frame_send(&frame);
    currentCall = IHP_CALL_NONE;
}

static void CALLBACK beat(HWND unused, UINT message, UINT_PTR id, DWORD now)
{
    (void)unused;
    (void)message;
    (void)id;
    (void)now;
    Frame frame;
    frame_begin(&frame, IHP_MSG_HEARTBEAT);
    frame_send(&frame);
}

/* Index in entryPointNames of each call, IHP_CALL_PrepareStartT first. */
static int entryIndexOf(uint16_t call)
{
    static const char *const byCall[] = {
        NULL,
        "PrepareStartT",
        "PrepareAndShowModal",
        "DestroyMyDLGForm",
        "GetMyQuestion",
        "GetMyScriptForReturn",
        "GetMyReturnIntValue1",
        "GetMyReturnIntValue2",
        "GetMyEntAnswer",
        "GetMyCorrectAnswer",
        "GetMyResult",
    };
    if (call < 1 || call > IHP_CALL_GetMyResult)
        return -1;
    for (int i = 0; i < ENTRY_POINT_COUNT; ++i)
        if (strcmp(entryPointNames[i], byCall[call]) == 0)
            return i;
    return -1;
}

static int isTextGetter(uint16_t call)
{
    return call == IHP_CALL_GetMyQuestion || call == IHP_CALL_GetMyScriptForReturn
           || call == IHP_CALL_GetMyEntAnswer || call == IHP_CALL_GetMyCorrectAnswer;
}

static void callPrepareStartT(Reader *reader)
{
    TMyStartRecord sr;
    sr.iCurSecForTO = read_i32(reader);
    sr.myLessonType = read_i32(reader);
    sr.idtSLYear = read_i32(reader);
    sr.idtSLMonth = read_i32(reader);
    sr.idtSLDay = read_i32(reader);
    sr.idtSLHour = read_i32(reader);
    sr.idtSLMin = read_i32(reader);
    sr.idtSLSec = read_i32(reader);
    sr.idtSLmSec = read_i32(reader);
    if (reader->failed || reader->left != 0)
        quitOnProtocolError("malformed PrepareStartT call");
    PrepareStartTFn function = (PrepareStartTFn)(void *)module_entry(&module, entryIndexOf(IHP_CALL_PrepareStartT));
    sendEntering(IHP_CALL_PrepareStartT);
    const int32_t value = function(sr);
    sendReturned(IHP_CALL_PrepareStartT, value, IHP_TEXT_NONE, NULL, 0);
}

static void callPrepareAndShowModal(Reader *reader)
{
    int isNull[5];
    TRecTestPChar rpch;
    wchar_t *texts[5] = {NULL};
    rpch.ID = read_i32(reader);
    rpch.MyTestType = read_i32(reader);
    texts[0] = read_text(reader, &isNull[0]);
    texts[1] = read_text(reader, &isNull[1]);
    texts[2] = read_text(reader, &isNull[2]);
    texts[3] = read_text(reader, &isNull[3]);
    rpch.AnswersType = read_i32(reader);
    rpch.WeightTest = read_i32(reader);
    rpch.SecondsTO = read_i32(reader);
    texts[4] = read_text(reader, &isNull[4]);
    rpch.iidw1 = read_i32(reader);
    rpch.iidw2 = read_i32(reader);
    const uint32_t answer = read_u32(reader);
    const uint32_t answerAfterMs = read_u32(reader);
    (void)read_u64(reader); /* a parent window of another windowing system */
    if (reader->failed || reader->left != 0 || answer > IHP_ANSWER_WAIT)
        quitOnProtocolError("malformed PrepareAndShowModal call");
    rpch.Text = (const ItemChar16 *)texts[0];
    rpch.TestImageFN = (const ItemChar16 *)texts[1];
    rpch.TestSoundFN = (const ItemChar16 *)texts[2];
    rpch.TestMovieFN = (const ItemChar16 *)texts[3];
    rpch.MyScript = (const ItemChar16 *)texts[4];

    PrepareAndShowModalFn function =
        (PrepareAndShowModalFn)(void *)module_entry(&module, entryIndexOf(IHP_CALL_PrepareAndShowModal));
    sendEntering(IHP_CALL_PrepareAndShowModal);
    item_window_watch(answer, answerAfterMs, pictureWanted, pictureAfterMs, endPictureWanted);
    pictureWanted = 0;
    endPictureWanted = 0;
    const int32_t value = function(rpch);
    item_window_finish();
    sendReturned(IHP_CALL_PrepareAndShowModal, value, IHP_TEXT_NONE, NULL, 0);
    for (int i = 0; i < 5; ++i)
        free(texts[i]);
}

/* Between two readings of a text: the module's other getters, which a host
 * may call at any time, so that a heap of the module's own hands out a block
 * it freed. Each is announced, so that a crash or a hang in one is told as
 * its own; then the call whose text is read once more. */
static void callOtherGetters(void *callPointer)
{
    const uint16_t call = *(const uint16_t *)callPointer;
    for (uint16_t getter = IHP_CALL_GetMyQuestion; getter <= IHP_CALL_GetMyResult; ++getter) {
        if (getter == call)
            continue;
        FARPROC address = module_entry(&module, entryIndexOf(getter));
        sendEntering(getter);
        if (isTextGetter(getter))
            ((ItemTextFn)(void *)address)();
        else
            ((ItemIntFn)(void *)address)();
    }
    sendEntering(call);
}

/* A returned text as read_returned_text found it. */
static void returnText(uint16_t call, const ItemChar16 *text)
{
    const ReturnedText read = read_returned_text(text, callOtherGetters, &call);
    sendReturned(call, 0, read.state, read.units, read.count);
}

static void handleCall(Reader *reader)
{
    const uint16_t call = read_u16(reader);
    const int index = entryIndexOf(call);
    if (reader->failed || index < 0)
        quitOnProtocolError("unknown call");
    if (!module.handle)
        quitOnProtocolError("call before a module was loaded");
    if (call == IHP_CALL_PrepareStartT) {
        callPrepareStartT(reader);
        return;
    }
    if (call == IHP_CALL_PrepareAndShowModal) {
        callPrepareAndShowModal(reader);
        return;
    }
    if (reader->left != 0)
        quitOnProtocolError("malformed call");
    FARPROC address = module_entry(&module, index);
    sendEntering(call);
    if (isTextGetter(call)) {
        const ItemChar16 *text = ((ItemTextFn)(void *)address)();
        returnText(call, text);
    } else {
        const int32_t value = ((ItemIntFn)(void *)address)();
        sendReturned(call, value, IHP_TEXT_NONE, NULL, 0);
    }
}

static void handleLoad(Reader *reader)
{
    int isNull = 0;
    wchar_t *path = read_text(reader, &isNull);
    if (reader->failed || reader->left != 0 || !path)
        quitOnProtocolError("malformed LOAD");
    if (module.handle)
        quitOnProtocolError("LOAD while a module is loaded");
    sendEntering(IHP_CALL_LOAD);
    library_threads_note_before_load();
    module_load(&module, path);
    currentCall = IHP_CALL_NONE;
    free(path);
}

typedef struct WindowCount {
    uint32_t visible;
    uint32_t all;
} WindowCount;

static BOOL CALLBACK countWindow(HWND window, LPARAM countPointer)
{
    WindowCount *count = (WindowCount *)countPointer;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return TRUE;
    ++count->all;
    if (IsWindowVisible(window))
        ++count->visible;
    return TRUE;
}

static void handleQuery(void)
{
    PROCESS_MEMORY_COUNTERS memory;
    memset(&memory, 0, sizeof memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    WindowCount count = {0, 0};
    EnumWindows(countWindow, (LPARAM)&count);
    Frame frame;
    frame_begin(&frame, IHP_MSG_STATE);
    frame_u64(&frame, (uint64_t)memory.WorkingSetSize);
    frame_u32(&frame, count.visible);
    frame_u32(&frame, count.all);
    frame_send(&frame);
}

/* How long the threads a library left are waited for after its release:
 * long enough for one that ends on its own a moment after the window
 * closed, short enough to add little to a check of many loads. */
enum { LIBRARY_THREADS_WAIT_MS = 500, LIBRARY_THREADS_POLL_MS = 10 };

/* A crash meanwhile is the module's, in no call of its own (RELEASED).
 * How many still ran after the wait. */
static uint32_t awaitLibraryThreads(void)
{
    uint32_t left = library_threads_running();
    if (left == 0)
        return 0;
    sendEntering(IHP_CALL_RELEASED);
    const DWORD start = GetTickCount();
    while (left > 0 && GetTickCount() - start < LIBRARY_THREADS_WAIT_MS) {
        Sleep(LIBRARY_THREADS_POLL_MS);
        left = library_threads_running();
    }
    return left;
}

static void handleUnload(void)
{
    sendEntering(IHP_CALL_UNLOAD);
    module_unload(&module);
    const uint32_t left = awaitLibraryThreads();
    currentCall = IHP_CALL_NONE;
    Frame frame;
    if (left > 0) {
        frame_begin(&frame, IHP_MSG_THREADS_LEFT);
        frame_u32(&frame, left);
        frame_send(&frame);
    }
    frame_begin(&frame, IHP_MSG_UNLOADED);
    frame_send(&frame);
}

/* Kept for the next PrepareAndShowModal; each text is read there. */
static void handleSteps(Reader *reader)
{
    const uint32_t count = read_u32(reader);
    /* Each text takes at least its 8 bytes of state and count. */
    if (reader->failed || count > reader->left / 8)
        quitOnProtocolError("malformed STEPS");
    wchar_t **texts = calloc(count ? count : 1, sizeof(wchar_t *));
    uint32_t *counts = calloc(count ? count : 1, sizeof(uint32_t));
    if (!texts || !counts)
        quitOnProtocolError("out of memory for steps");
    for (uint32_t i = 0; i < count && !reader->failed; ++i) {
        int isNull = 0;
        texts[i] = read_text(reader, &isNull);
        counts[i] = texts[i] ? (uint32_t)wcslen(texts[i]) : 0;
    }
    if (reader->failed || reader->left != 0)
        quitOnProtocolError("malformed STEPS");
    window_steps_set(texts, counts, count);
    for (uint32_t i = 0; i < count; ++i)
        free(texts[i]);
    free(texts);
    free(counts);
}

static void handleFrame(const Received *received)
{
    Reader reader = {received->bytes, received->size, 0};
    const uint16_t type = read_u16(&reader);
    switch (type) {
    case IHP_MSG_LOAD: handleLoad(&reader); break;
    case IHP_MSG_CALL: handleCall(&reader); break;
    case IHP_MSG_TAKE_PICTURE: {
        const uint32_t afterMs = read_u32(&reader);
        if (reader.failed || reader.left != 0)
            quitOnProtocolError("malformed TAKE_PICTURE");
        if (afterMs == IHP_PICTURE_AT_END) {
            endPictureWanted = 1;
        } else {
            pictureAfterMs = afterMs;
            pictureWanted = 1;
        }
        break;
    }
    case IHP_MSG_STEPS: handleSteps(&reader); break;
    case IHP_MSG_QUERY:
        if (reader.left != 0)
            quitOnProtocolError("malformed QUERY");
        handleQuery();
        break;
    case IHP_MSG_UNLOAD:
        if (reader.left != 0)
            quitOnProtocolError("malformed UNLOAD");
        handleUnload();
        break;
    case IHP_MSG_QUIT:
        /* Nothing of the module is left to run down, and Wine's own
         * libraries take a while to say goodbye. */
        TerminateProcess(GetCurrentProcess(), IHP_EXIT_OK);
        break;
    default: quitOnProtocolError("unknown message type");
    }
}

static BOOL CALLBACK countNothing(HWND window, LPARAM unused)
{
    (void)window;
    (void)unused;
    return TRUE;
}

/* A host started ahead of a run shows a first window faster once Wine has
 * made one (classes, fonts, the window's driver side): a window with the
 * usual controls, shown off screen without activation and destroyed. */
static void prepareFirstWindow(void)
{
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"#32770", L"", WS_POPUP | WS_CAPTION,
                                  -32000, -32000, 200, 100, NULL, NULL, GetModuleHandleW(NULL), NULL);
    if (!window)
        return;
    CreateWindowExW(0, L"STATIC", L"0123456789", WS_CHILD | WS_VISIBLE, 8, 8, 180, 16, window, NULL, NULL, NULL);
    CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 8, 28, 180, 20, window, NULL, NULL, NULL);
    CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE, 8, 52, 80, 24, window, NULL, NULL, NULL);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    ShowWindow(window, SW_HIDE);
    DestroyWindow(window);
}

static int parseArguments(int argc, char **argv, UINT *heartbeatMs, int *prepareWindow)
{
    *heartbeatMs = 250;
    *prepareWindow = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--prepare-window") == 0) {
            *prepareWindow = 1;
            continue;
        }
        if (strcmp(argv[i], "--heartbeat-ms") == 0 && i + 1 < argc) {
            char *end = NULL;
            const long value = strtol(argv[++i], &end, 10);
            if (!end || *end || value < 1 || value > 3600000)
                return 0;
            *heartbeatMs = (UINT)value;
        } else {
            return 0;
        }
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], KEEP_WARM_OPTION) == 0) {
        char *end = NULL;
        const long seconds = strtol(argv[2], &end, 10);
        if (!end || *end || seconds < 1 || seconds > 86400)
            return IHP_EXIT_USAGE;
        return keep_warm((unsigned)seconds);
    }
    UINT heartbeatMs = 0;
    int prepareWindow = 0;
    if (!parseArguments(argc, argv, &heartbeatMs, &prepareWindow)) {
        fprintf(stderr, "usage: %s --heartbeat-ms N [--prepare-window] | " KEEP_WARM_OPTION " SECONDS\n",
                argc > 0 ? argv[0] : "item-host");
        return IHP_EXIT_USAGE;
    }
    /* Frames own the standard input and output; whatever the module prints
     * goes to standard error, and what it reads comes from NUL, so that
     * neither it nor a process it starts can steal or tear a frame. */
    HANDLE output = NULL;
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    /* Our own handles, which no child inherits: the C runtime closes the
     * originals when it moves descriptors 0 and 1 elsewhere. */
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(),
                         &output, 0, FALSE, DUPLICATE_SAME_ACCESS)
        || !DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(), &input, 0,
                            FALSE, DUPLICATE_SAME_ACCESS))
        return IHP_EXIT_PROTOCOL_ERROR;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    const HANDLE empty = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                     OPEN_EXISTING, 0, NULL);
    const int emptyDescriptor = empty == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle((intptr_t)empty, _O_RDONLY);
    if (emptyDescriptor < 0 || _dup2(emptyDescriptor, _fileno(stdin)) != 0)
        return IHP_EXIT_PROTOCOL_ERROR;
    _close(emptyDescriptor);
    SetStdHandle(STD_INPUT_HANDLE, (HANDLE)_get_osfhandle(_fileno(stdin)));
    SetStdHandle(STD_OUTPUT_HANDLE, errors);
    fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    wire_init(output);
    faults_install();

    InitializeCriticalSection(&inbox.lock);
    inbox.ready = CreateEventW(NULL, FALSE, FALSE, NULL);
    MSG message;
    PeekMessageW(&message, NULL, 0, 0, PM_NOREMOVE); /* this thread's message queue */
    SetTimer(NULL, 0, heartbeatMs, beat);

    /* The first window call of a process connects it to the desktop, which
     * takes Wine most of a second: done here, before HELLO, so that it is
     * never part of a call (a host started ahead of a run hides it). */
    GetDesktopWindow();
    EnumWindows(countNothing, 0);

    Frame hello;
    frame_begin(&hello, IHP_MSG_HELLO);
    frame_u32(&hello, IHP_STEPS_VERSION);
    frame_u32(&hello, (uint32_t)(sizeof(void *) * 8));
    frame_ascii(&hello, sizeof(void *) == 8 ? "windows-64" : "windows-32");
    if (!frame_send(&hello))
        return IHP_EXIT_PROTOCOL_ERROR;

    HANDLE reader = CreateThread(NULL, 0, readFrames, NULL, 0, NULL);
    if (!reader)
        return IHP_EXIT_PROTOCOL_ERROR;
    /* After HELLO, while nobody waits; requests queue up meanwhile. */
    if (prepareWindow)
        prepareFirstWindow();
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &inbox.ready, INFINITE, QS_ALLINPUT,
                                                       MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            Received *frame;
            while ((frame = nextFrame()) != NULL) {
                handleFrame(frame);
                free(frame);
            }
        }
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}
