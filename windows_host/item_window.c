/*
 * A thread timer polls for a visible top-level window that this process did not have at the start,
 * then reports it, takes its pictures and drives it by steps or one scripted answer.
 * item_window_watch fills the shared state in watch and notes the existing windows, pollWindow
 * moves on through the stages, and item_window_finish sends what is still owed. Timer and hook
 * callbacks run on the thread that called item_window_watch, so watch has no lock. Each watch
 * needs its finish before the next one, because starting clears the timer and hook handles without
 * releasing them.
 */
#include "item_window.h"

#include "item_host_protocol.h"
#include "window_picture.h"
#include "window_steps.h"
#include "wire.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

enum { POLL_INTERVAL_MS = 10, MAX_KNOWN_WINDOWS = 256 };

static struct {
    HWND known[MAX_KNOWN_WINDOWS];
    int knownCount;
    /* Set once when found and kept after the window is destroyed, so that "gone" can be told from
       "never appeared". */
    HWND window;
    uint32_t answer;
    uint32_t answerAfterMs;
    /* Tick count at which the poll found the window; both delays count from here. */
    DWORD shownAt;
    UINT_PTR timer;
    int answered;
    int pictureWanted;
    uint32_t pictureAfterMs;
    int pictureDone;
    int endPictureWanted;
    int endPictureDone;
    HHOOK hideHook;
    int steps; /* steps drive the window in place of the answer */
} watch;

static const wchar_t captionOk[] = L"\u0413\u043e\u0442\u043e\u0432\u043e";            /* Готово */
static const wchar_t captionDontKnow[] = L"\u041d\u0435 \u0437\u043d\u0430\u044e";     /* Не знаю */
static const wchar_t captionLeave[] =
    L"\u0412\u044b\u0439\u0442\u0438 \u0438\u0437 \u0442\u0435\u0441\u0442\u0430";    /* Выйти из теста */

/* Hidden windows are remembered too, so one that is merely shown later is not taken for the item
   window. */
static BOOL CALLBACK rememberWindow(HWND window, LPARAM unused)
{
    (void)unused;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && watch.knownCount < MAX_KNOWN_WINDOWS)
        watch.known[watch.knownCount++] = window;
    return TRUE;
}

static int isKnown(HWND window)
{
    for (int i = 0; i < watch.knownCount; ++i)
        if (watch.known[i] == window)
            return 1;
    return 0;
}

/* Stops at the first match by returning FALSE. A new window that is still hidden is passed over
   and looked at again on the next tick. */
static BOOL CALLBACK findNewWindow(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || isKnown(window))
        return TRUE;
    *(HWND *)found = window;
    return FALSE;
}

/* A child whose caption, without its accelerator marks, is the one sought. */
typedef struct ButtonSearch {
    const wchar_t *caption;
    HWND found;
} ButtonSearch;

static BOOL CALLBACK findCaptioned(HWND child, LPARAM searchPointer)
{
    ButtonSearch *search = (ButtonSearch *)searchPointer;
    wchar_t text[128];
    wchar_t plain[128];
    const int length = GetWindowTextW(child, text, (int)(sizeof text / sizeof text[0]));
    int out = 0;
    /* Drops each ampersand, so "&Готово" compares equal to "Готово". The text is at most 127
       characters, which leaves room for the terminator in plain. */
    for (int i = 0; i < length; ++i)
        if (text[i] != L'&')
            plain[out++] = text[i];
    plain[out] = 0;
    if (wcscmp(plain, search->caption) != 0)
        return TRUE;
    search->found = child;
    return FALSE;
}

/* EnumChildWindows also descends into nested children, so a button inside a panel is found. The
   first match wins; NULL means none. */
static HWND findButton(HWND window, const wchar_t *caption)
{
    ButtonSearch search = {caption, NULL};
    EnumChildWindows(window, findCaptioned, (LPARAM)&search);
    return search.found;
}

static void sendShown(HWND window)
{
    uint32_t buttons = 0;
    if (findButton(window, captionOk))
        buttons |= IHP_BUTTON_OK;
    if (findButton(window, captionDontKnow))
        buttons |= IHP_BUTTON_DONT_KNOW;
    HWND leave = findButton(window, captionLeave);
    if (leave) {
        buttons |= IHP_BUTTON_LEAVE;
        /* The enabled bit is sent only together with the leave bit; for the other two buttons only
           presence is reported. */
        if (IsWindowEnabled(leave))
            buttons |= IHP_BUTTON_LEAVE_ENABLED;
    }
    wchar_t title[512];
    const int length = GetWindowTextW(window, title, (int)(sizeof title / sizeof title[0]));
    Frame frame;
    frame_begin(&frame, IHP_MSG_WINDOW_SHOWN);
    frame_u32(&frame, buttons);
    frame_text(&frame, IHP_TEXT_OK, title, length > 0 ? (size_t)length : 0);
    frame_send(&frame);
}

static void sendAnswer(uint32_t outcome, const char *detail)
{
    Frame frame;
    frame_begin(&frame, IHP_MSG_ANSWER);
    frame_u32(&frame, watch.answer);
    frame_u32(&frame, outcome);
    frame_ascii(&frame, detail);
    frame_send(&frame);
}

/* The window that has the keyboard, if it is the item window or inside it. */
static HWND keyTarget(HWND window)
{
    /* GetFocus sees only the calling thread's queue; a NULL or foreign focus falls back to the
       window itself. */
    HWND focus = GetFocus();
    if (focus && (focus == window || IsChild(window, focus)))
        return focus;
    return window;
}

/* The keys are posted so that they pass through the message loop, where dialog handling can turn
   Enter and Escape into button actions; a sent message would bypass it. */
static void pressKey(HWND window, WPARAM key)
{
    HWND target = keyTarget(window);
    const UINT scan = MapVirtualKeyW((UINT)key, 0 /* MAPVK_VK_TO_VSC */);
    /* Bits 0-15 hold the repeat count and bits 16-23 the scan code; bits 30 and 31 mark a release.
       Enter, with scan code 0x1C, gives 0x001C0001 down and 0xC01C0001 up. */
    PostMessageW(target, WM_KEYDOWN, key, 1 | ((LPARAM)scan << 16));
    PostMessageW(target, WM_KEYUP, key, 1 | ((LPARAM)scan << 16) | (3u << 30));
}

static void closeThroughFrame(HWND window)
{
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

static void sendNoPicture(uint32_t why, const char *detail)
{
    Frame frame;
    frame_begin(&frame, IHP_MSG_NO_PICTURE);
    frame_u32(&frame, why);
    frame_ascii(&frame, detail);
    frame_send(&frame);
}

static void sendPictureOf(HWND window)
{
    const char *detail = "";
    if (!window_picture_send(window, &detail))
        sendNoPicture(IHP_NO_PICTURE_FAILED, detail);
}

static int windowShows(void)
{
    return watch.window && IsWindow(watch.window) && IsWindowVisible(watch.window);
}

/* The timed picture, once it is due or when the window ends before. */
static void timedPictureNow(void)
{
    /* Marked before the work, so that the hook, if it fires meanwhile, cannot start the same
       picture again. */
    watch.pictureDone = 1;
    if (windowShows())
        sendPictureOf(watch.window);
    else
        sendNoPicture(IHP_NO_PICTURE_WINDOW_GONE, "");
}

/* The window as it ends, pressed (the button that ends it) drawn down. The
 * timed picture is answered first, also when it is too late for it. */
static void endPictureNow(HWND pressed)
{
    /* The scripted answer, the hook and item_window_finish can all arrive here; the first one
       takes the picture and the rest return. */
    if (!watch.endPictureWanted || watch.endPictureDone)
        return;
    if (watch.pictureWanted && !watch.pictureDone)
        timedPictureNow();
    watch.endPictureDone = 1;
    if (!windowShows()) {
        sendNoPicture(watch.window ? IHP_NO_PICTURE_WINDOW_GONE : IHP_NO_PICTURE_NO_WINDOW, "");
        return;
    }
    /* BM_SETSTATE changes only the drawn state and clicks nothing. The earlier state is kept so
       that a button already held down is not released afterwards. */
    const LRESULT wasDown = pressed ? SendMessageW(pressed, BM_GETSTATE, 0, 0) & BST_PUSHED : 0;
    if (pressed)
        SendMessageW(pressed, BM_SETSTATE, TRUE, 0);
    sendPictureOf(watch.window);
    if (pressed && !wasDown)
        SendMessageW(pressed, BM_SETSTATE, FALSE, 0);
}

/* Sees every message sent to a window of this thread before the window
 * does: the item window about to hide or go is still drawn as it was. */
static LRESULT CALLBACK beforeHiding(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT *sent = (const CWPSTRUCT *)lParam;
    if (code == HC_ACTION && sent && watch.window && sent->hwnd == watch.window) {
        /* A window can go by ShowWindow, by SetWindowPos with SWP_HIDEWINDOW or by destruction.
           One ending may raise several of these messages; endPictureNow answers only the first. */
        const int hiding = (sent->message == WM_SHOWWINDOW && !sent->wParam)
                           || (sent->message == WM_WINDOWPOSCHANGING && sent->lParam
                               && (((const WINDOWPOS *)sent->lParam)->flags & SWP_HIDEWINDOW))
                           || sent->message == WM_DESTROY;
        if (hiding)
            endPictureNow(NULL);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

/* Tries the captioned button first, then a key where the answer has one, and otherwise closes the
   window. The end picture and the ANSWER frame go out before the action is posted, as the action
   may end the window. */
static void answerWindow(HWND window)
{
    const wchar_t *caption = NULL;
    WPARAM key = 0;
    switch (watch.answer) {
    case IHP_ANSWER_OK: caption = captionOk; key = VK_RETURN; break;
    case IHP_ANSWER_DONT_KNOW: caption = captionDontKnow; key = VK_ESCAPE; break;
    case IHP_ANSWER_LEAVE: caption = captionLeave; break;
    case IHP_ANSWER_CLOSE:
        endPictureNow(NULL);
        closeThroughFrame(window);
        sendAnswer(IHP_ANSWERED_CLOSED, "closed through the window frame");
        return;
    default: return;
    }
    HWND button = findButton(window, caption);
    /* The button is drawn pressed only if it is really going to be clicked. */
    endPictureNow(button && IsWindowEnabled(button) ? button : NULL);
    if (button && IsWindowEnabled(button)) {
        sendAnswer(IHP_ANSWERED_PRESSED, "button pressed");
        /* Posted, so the click is handled after this timer callback has returned. */
        PostMessageW(button, BM_CLICK, 0, 0);
    } else if (button) {
        sendAnswer(IHP_ANSWERED_REFUSED, "the button is disabled; the window was closed");
        closeThroughFrame(window);
    } else if (key) {
        sendAnswer(IHP_ANSWERED_KEY, key == VK_RETURN ? "no such button; Enter pressed"
                                                      : "no such button; Escape pressed");
        pressKey(window, key);
    } else {
        sendAnswer(IHP_ANSWERED_REFUSED, "no such button; the window was closed");
        closeThroughFrame(window);
    }
}

/* Takes the picture once it is due; true once nothing more is awaited. */
static int pictureTaken(void)
{
    if (!watch.pictureWanted || watch.pictureDone)
        return 1;
    /* Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms. */
    if (GetTickCount() - watch.shownAt < watch.pictureAfterMs)
        return 0;
    timedPictureNow();
    return 1;
}

static void CALLBACK pollWindow(HWND unused, UINT message, UINT_PTR id, DWORD now)
{
    (void)unused;
    (void)message;
    (void)id;
    (void)now;
    if (!watch.window) {
        HWND found = NULL;
        EnumWindows(findNewWindow, (LPARAM)&found);
        if (!found)
            return;
        /* The same tick carries on below, so a delay of 0 is served at once. */
        watch.window = found;
        watch.shownAt = GetTickCount();
        /* Above the bench, as a window of the bench's own modules is. */
        SetWindowPos(found, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(found);
        sendShown(found);
    }
    /* With a picture due at 500 ms and an answer at 100 ms, the answer comes on the first tick
       from 500 ms on. */
    if (!pictureTaken())
        return;
    if (watch.steps) {
        window_steps_tick(watch.window);
        return;
    }
    if (watch.answered || watch.answer == IHP_ANSWER_PERSON || watch.answer == IHP_ANSWER_WAIT)
        return;
    if (GetTickCount() - watch.shownAt < watch.answerAfterMs || !IsWindow(watch.window))
        return;
    /* Set first, so that a tick dispatched while the answer is being given does not answer twice. */
    watch.answered = 1;
    answerWindow(watch.window);
}

void item_window_watch(uint32_t answer, uint32_t answerAfterMs, int pictureWanted, uint32_t pictureAfterMs,
                       int endPictureWanted)
{
    memset(&watch, 0, sizeof watch);
    watch.steps = window_steps_wanted();
    window_steps_begin();
    /* Steps end the window themselves: no scripted answer beside them. */
    if (watch.steps)
        answer = IHP_ANSWER_PERSON;
    watch.answer = answer;
    watch.answerAfterMs = answerAfterMs;
    watch.pictureWanted = pictureWanted;
    watch.pictureAfterMs = pictureAfterMs;
    watch.endPictureWanted = endPictureWanted;
    if (endPictureWanted)
        watch.hideHook = SetWindowsHookExW(WH_CALLWNDPROC, beforeHiding, NULL, GetCurrentThreadId());
    /* Must run before the timer starts, or windows already open would count as new. */
    EnumWindows(rememberWindow, 0);
    watch.timer = SetTimer(NULL, 0, POLL_INTERVAL_MS, pollWindow);
}

/* Timer and hook go first, so that neither calls back while the remaining frames are sent. The
   state is cleared last, since every step before reads it. */
void item_window_finish(void)
{
    if (watch.timer)
        KillTimer(NULL, watch.timer);
    if (watch.hideHook)
        UnhookWindowsHookEx(watch.hideHook);
    const int scripted = watch.answer != IHP_ANSWER_PERSON && watch.answer != IHP_ANSWER_WAIT;
    /* Too late for the timed picture, even if the window still shows. Marking it done keeps
       endPictureNow from taking it after all. */
    if (watch.pictureWanted && !watch.pictureDone) {
        watch.pictureDone = 1;
        sendNoPicture(watch.window ? IHP_NO_PICTURE_WINDOW_GONE : IHP_NO_PICTURE_NO_WINDOW, "");
    }
    /* A window still up when the call returned ended there. */
    endPictureNow(NULL);
    window_steps_end(watch.window != NULL);
    /* With steps the answer was replaced by IHP_ANSWER_PERSON, so this frame is not sent for them. */
    if (scripted && !watch.window)
        sendAnswer(IHP_ANSWERED_NO_WINDOW, "no item window appeared");
    memset(&watch, 0, sizeof watch);
}
