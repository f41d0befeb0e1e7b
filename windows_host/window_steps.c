/*
 * Drives an item window through a list of text steps and sends a result frame for each step it
 * takes. The texts wait in pending until window_steps_begin moves them to run; window_steps_tick
 * then parses and takes at most one step per call, and window_steps_end reports whatever was not
 * reached. Between ticks the module's own message loop handles what a step posted. A step that
 * does not succeed stops the rest and has the window closed. If the window belongs to a Qt that
 * accepts the steps, callbacks send the frames instead and the tick does nothing more.
 */
#include "window_steps.h"

#include "item_host_protocol.h"
#include "qt_steps.h"
#include "step_text.h"
#include "window_controls.h"
#include "window_picture.h"
#include "wire.h"

#include <stdlib.h>
#include <string.h>

/* Steps set for the next window. count stays 0 when there is no array, so testing count alone is
   enough. */
static struct {
    StepUnits *texts;
    uint32_t count;
} pending;

/* The steps in progress. All zero means no run: the tick returns at once and the end has nothing
   to report. */
static struct {
    StepUnits *texts;
    uint32_t count;
    /* Index of the step to take, and also the index sendResult writes into the frame, so it may
       advance only after the result is sent. */
    uint32_t next;
    int active;
    /* Set by report for an outcome other than done; the next tick then ends the window instead of
       taking a step. */
    int failed;
    int ended; /* the steps are over and the window was dealt with */
    /* Tick count at the first try of the current wait step; it means something only while waiting
       is set. */
    DWORD waitingSince;
    int waiting;
    BYTE heldKeys[256]; /* modifiers set for a press, given back on the next tick */
    int keysHeld;
    const QtSteps *qt; /* the steps were handed to the module's Qt */
} run;

static void freeTexts(StepUnits *texts, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        units_free(&texts[i]);
    free(texts);
}

/* Replaces steps that were set but never begun. counts[i] is the length of texts[i] in UTF-16
   units. If the array cannot be allocated, the list is empty and window_steps_wanted answers no. */
void window_steps_set(wchar_t **texts, const uint32_t *counts, uint32_t count)
{
    freeTexts(pending.texts, pending.count);
    pending.texts = count ? calloc(count, sizeof(StepUnits)) : NULL;
    pending.count = pending.texts ? count : 0;
    /* calloc left every entry as {NULL, 0}, the empty value units_append starts from; the cast
       holds because wchar_t is 16 bits on Windows. */
    for (uint32_t i = 0; i < pending.count; ++i)
        units_append(&pending.texts[i], (const uint16_t *)texts[i], counts[i]);
}

int window_steps_wanted(void)
{
    return pending.count > 0;
}

/* Moves the texts from pending to run without copying them. pending is emptied afterwards so that
   the array has one owner and is not freed twice; a second begin without a new set starts a run
   with no steps. */
void window_steps_begin(void)
{
    freeTexts(run.texts, run.count);
    memset(&run, 0, sizeof run);
    run.texts = pending.texts;
    run.count = pending.count;
    run.active = run.count > 0;
    pending.texts = NULL;
    pending.count = 0;
}

/* What one step came to. Whoever holds it owns detail and must free it, as report does; a non-NULL
   screenshotOf leaves the drawing and the result frame to window_steps_tick. */
typedef struct Result {
    uint32_t outcome; /* IHP_STEP_..., or PENDING for a wait not over */
    StepUnits detail;
    HWND screenshotOf;
} Result;

/* Used within the host and not sent: the tick returns before report when it sees this. */
enum { PENDING = 0xFFFFFFFFu };

/* Sends the result of step run.next, so call it before advancing. The third number is 1 when
   PICTURE frames follow this one. */
static void sendResult(uint32_t outcome, const StepUnits *detail, int pictureFollows)
{
    Frame frame;
    frame_begin(&frame, IHP_MSG_STEP_RESULT);
    frame_u32(&frame, run.next);
    frame_u32(&frame, outcome);
    frame_u32(&frame, pictureFollows ? 1u : 0u);
    frame_text(&frame, IHP_TEXT_OK, (const wchar_t *)detail->units, detail->count);
    frame_send(&frame);
}

/* Sends the result, frees its detail and moves on. Clearing waiting makes a later wait step start
   its own clock. */
static void report(Result *result)
{
    if (result->outcome != IHP_STEP_DONE)
        run.failed = 1;
    sendResult(result->outcome, &result->detail, 0);
    units_free(&result->detail);
    ++run.next;
    run.waiting = 0;
}

/* Takes over detail; the caller must not free it afterwards. */
static Result failedWith(StepUnits detail)
{
    Result result = {IHP_STEP_FAILED, detail, NULL};
    return result;
}

static Result doneStep(void)
{
    Result result = {IHP_STEP_DONE, {NULL, 0}, NULL};
    return result;
}

static Result disabled(const StepUnits *name, HWND control)
{
    StepUnits why = {NULL, 0};
    units_append_quoted(&why, name->units, name->count);
    units_append_ascii(&why, " (");
    control_append_kind(&why, control);
    units_append_ascii(&why, ") is disabled");
    return failedWith(why);
}

/* Gives, for a button named where a field was needed, a text of the form: name is a button, not a
   field to type into. */
static Result notA(const StepUnits *name, HWND control, const char *what)
{
    StepUnits why = {NULL, 0};
    units_append_quoted(&why, name->units, name->count);
    units_append_ascii(&why, " is a ");
    control_append_kind(&why, control);
    units_append_ascii(&why, ", not ");
    units_append_ascii(&why, what);
    return failedWith(why);
}

/* Finds a control for a step; NULL with *failure set. */
static HWND stepControl(HWND window, const StepUnits *name, ControlScope scope, Result *failure)
{
    StepUnits why = {NULL, 0};
    HWND control = control_find(window, name, scope, &why);
    if (!control) {
        *failure = failedWith(why);
        return NULL;
    }
    units_free(&why);
    /* A disabled window still receives messages posted or sent to it, so without this test a step
       could work a control that a person cannot. */
    if (!IsWindowEnabled(control)) {
        *failure = disabled(name, control);
        return NULL;
    }
    return control;
}

/* x and y are in target's client coordinates, x in the low word: 10,20 gives 0x0014000A. The
   messages are posted, not sent, so a handler that opens a modal dialog does not hold up the tick. */
static void postClick(HWND target, int x, int y)
{
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(target, WM_LBUTTONUP, 0, at);
}

/* Done means the click was posted, not that the control has handled it yet. */
static Result click(HWND window, const ParsedStep *step)
{
    Result failure;
    HWND control = stepControl(window, &step->target, SCOPE_CONTROLS, &failure);
    if (!control)
        return failure;
    const ControlKind kind = control_kind(control);
    if (kind == CONTROL_BUTTON || kind == CONTROL_CHECK_BOX || kind == CONTROL_RADIO_BUTTON) {
        PostMessageW(control, BM_CLICK, 0, 0);
    } else {
        /* A client rectangle starts at 0,0, so half of right and bottom is the middle: 100 by 30
           gives 50,15. */
        RECT client;
        GetClientRect(control, &client);
        postClick(control, client.right / 2, client.bottom / 2);
    }
    return doneStep();
}

/* A place inside a control or the window, for what is drawn without a
 * window of its own: the click goes to the deepest window there. */
static Result clickAt(HWND window, const ParsedStep *step)
{
    /* Without a target name the point counts from the corner of the window's own client area. */
    HWND area = window;
    if (step->target.count) {
        StepUnits why = {NULL, 0};
        area = control_find(window, &step->target, SCOPE_ANY_WINDOW, &why);
        if (!area)
            return failedWith(why);
        units_free(&why);
    }
    StepUnits areaName = {NULL, 0};
    if (step->target.count)
        units_append_quoted(&areaName, step->target.units, step->target.count);
    else
        units_append_ascii(&areaName, "the window");
    RECT client;
    GetClientRect(area, &client);
    POINT at = {step->x, step->y};
    StepUnits why = {NULL, 0};
    /* right and bottom are the size, so in a 200 by 100 area 199,99 is the last place inside and
       200,99 is refused. */
    if (at.x >= client.right || at.y >= client.bottom) {
        units_append_int(&why, step->x);
        units_append_ascii(&why, ",");
        units_append_int(&why, step->y);
        units_append_ascii(&why, " is outside ");
        units_append(&why, areaName.units, areaName.count);
        units_append_ascii(&why, " (");
        units_append_int(&why, client.right);
        units_append_ascii(&why, "x");
        units_append_int(&why, client.bottom);
        units_append_ascii(&why, ")");
        units_free(&areaName);
        return failedWith(why);
    }
    HWND target = area;
    /* ChildWindowFromPointEx looks at direct children only, so go down one level at a time until
       it gives back the window itself or nothing. Disabled children are not skipped: the point
       then lands on one and is refused below, rather than clicking its parent. */
    for (;;) {
        HWND deeper = ChildWindowFromPointEx(target, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!deeper || deeper == target)
            break;
        /* The point must follow into the child's coordinates: 50,60 becomes 20,20 in a child whose
           client area starts at 30,40. */
        MapWindowPoints(target, deeper, &at, 1);
        target = deeper;
    }
    if (!IsWindowEnabled(target)) {
        units_append_int(&why, step->x);
        units_append_ascii(&why, ",");
        units_append_int(&why, step->y);
        units_append_ascii(&why, " in ");
        units_append(&why, areaName.units, areaName.count);
        units_append_ascii(&why, " is disabled");
        units_free(&areaName);
        return failedWith(why);
    }
    units_free(&areaName);
    postClick(target, at.x, at.y);
    return doneStep();
}

/* Types as keys do, each character into the field after its text was
 * selected, so that what is typed replaces it and the field filters and
 * notifies as it does for a person. */
static Result type(HWND window, const ParsedStep *step)
{
    Result failure;
    HWND control = stepControl(window, &step->target, SCOPE_CONTROLS, &failure);
    if (!control)
        return failure;
    HWND edit = NULL;
    const ControlKind kind = control_kind(control);
    if (kind == CONTROL_LINE_EDIT || kind == CONTROL_TEXT_EDIT) {
        edit = control;
    } else if (kind == CONTROL_COMBO_BOX) {
        /* A combo box is typed into through its edit child. Where the item window is missing or is
           the combo box itself there is no such field, and the step fails below. */
        COMBOBOXINFO info;
        memset(&info, 0, sizeof info);
        /* GetComboBoxInfo fails unless the size is filled in first. */
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(control, &info) && info.hwndItem && info.hwndItem != control)
            edit = info.hwndItem;
    }
    if (!edit)
        return notA(&step->target, control, "a field to type into");
    SetFocus(edit);
    /* 0 to -1 selects the whole text, so the first character typed replaces it. */
    SendMessageW(edit, EM_SETSEL, 0, -1);
    /* With nothing to type no character would replace the selection, so it is deleted outright. */
    if (step->text.count == 0)
        SendMessageW(edit, WM_CLEAR, 0, 0);
    /* Sent one by one, so the field has handled all of them before the step is reported done. A
       character outside the basic plane goes as its two surrogate units. */
    for (size_t i = 0; i < step->text.count; ++i)
        SendMessageW(edit, WM_CHAR, step->text.units[i], 1);
    return doneStep();
}

/* Text of one entry, owned by the caller. An empty entry, an error from the control and a failed
   allocation all give an empty text. */
static StepUnits entryText(HWND control, int isCombo, int index)
{
    StepUnits text = {NULL, 0};
    const LRESULT length = SendMessageW(control, isCombo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)index, 0);
    units_append(&text, NULL, 0);
    if (length <= 0)
        return text;
    /* The length leaves out the closing zero, which the control writes as well. The message that
       fetches the text takes no buffer size, so the room must be right beforehand. */
    wchar_t *units = calloc((size_t)length + 1, sizeof(wchar_t));
    if (!units)
        return text;
    const LRESULT got = SendMessageW(control, isCombo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)index, (LPARAM)units);
    units_append(&text, (const uint16_t *)units, got > 0 ? (size_t)got : 0);
    free(units);
    return text;
}

/* Setting a selection by message does not tell the parent, as a person's choice would, so the
   notification is sent here: control id in the low word, code in the high word. */
static void notifyParent(HWND control, WORD code)
{
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), (LPARAM)control);
}

/* Picks the first entry whose text equals the step's exactly, case included. The entries passed on
   the way are collected so that a failure can list what there is. */
static Result chooseIn(HWND window, const ParsedStep *step)
{
    Result failure;
    HWND control = stepControl(window, &step->target, SCOPE_CONTROLS, &failure);
    if (!control)
        return failure;
    const ControlKind kind = control_kind(control);
    if (kind != CONTROL_COMBO_BOX && kind != CONTROL_LIST)
        return notA(&step->target, control, "a list or combo box");
    const int isCombo = kind == CONTROL_COMBO_BOX;
    /* An error count is negative, so the loop does not run and the message says the control has
       none. */
    const LRESULT count = SendMessageW(control, isCombo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    StepUnits entries = {NULL, 0};
    for (int i = 0; i < count; ++i) {
        StepUnits text = entryText(control, isCombo, i);
        /* Lengths are compared first, which keeps memcmp within both texts. */
        const int same = text.count == step->text.count
                         && memcmp(text.units, step->text.units, text.count * sizeof(uint16_t)) == 0;
        if (same) {
            units_free(&text);
            units_free(&entries);
            if (isCombo) {
                SendMessageW(control, CB_SETCURSEL, (WPARAM)i, 0);
                notifyParent(control, CBN_SELCHANGE);
            } else {
                /* A list box that allows several selections does not obey LB_SETCURSEL. LB_SETSEL
                   adds the entry and leaves those already selected as they are. */
                const LONG style = GetWindowLongW(control, GWL_STYLE);
                if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
                    SendMessageW(control, LB_SETSEL, TRUE, i);
                else
                    SendMessageW(control, LB_SETCURSEL, (WPARAM)i, 0);
                /* A list box without LBS_NOTIFY would not tell its parent about a choice either. */
                if (style & LBS_NOTIFY)
                    notifyParent(control, LBN_SELCHANGE);
            }
            return doneStep();
        }
        if (entries.count)
            units_append_ascii(&entries, ", ");
        units_append_quoted(&entries, text.units, text.count);
        units_free(&text);
    }
    StepUnits why = {NULL, 0};
    units_append_quoted(&why, step->target.units, step->target.count);
    units_append_ascii(&why, " has no entry ");
    units_append_quoted(&why, step->text.units, step->text.count);
    units_append_ascii(&why, "; it has ");
    if (entries.count)
        units_append(&why, entries.units, entries.count);
    else
        units_append_ascii(&why, "none");
    units_free(&entries);
    return failedWith(why);
}

/* Choosing without naming a list: the step's text is itself the name of the radio button or check
   box. */
static Result chooseOption(HWND window, const ParsedStep *step)
{
    StepUnits why = {NULL, 0};
    HWND control = control_find(window, &step->text, SCOPE_CONTROLS, &why);
    if (!control)
        return failedWith(why);
    units_free(&why);
    const ControlKind kind = control_kind(control);
    if (kind != CONTROL_CHECK_BOX && kind != CONTROL_RADIO_BUTTON)
        return notA(&step->text, control, "a radio button or check box; name its list with in");
    if (!IsWindowEnabled(control))
        return disabled(&step->text, control);
    /* A click on a checked box would clear it, so an option already chosen is left alone. */
    if (SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED)
        PostMessageW(control, BM_CLICK, 0, 0);
    return doneStep();
}

/* Does nothing unless a press saved a key state, so the tick and the end can both call it freely. */
static void releaseHeldKeys(void)
{
    if (!run.keysHeld)
        return;
    SetKeyboardState(run.heldKeys);
    run.keysHeld = 0;
}

/* Posted to what has the keyboard, as the module's loop takes a person's
 * keys; the modifiers are held in this thread's key state until the next
 * tick, when the posted keys have been handled. */
static Result press(HWND window, const ParsedStep *step)
{
    HWND focus = GetFocus();
    /* The focus counts only if it lies within the window taking the steps; otherwise the window
       itself gets the key. */
    HWND target = focus && (focus == window || IsChild(window, focus)) ? focus : window;
    if (step->modifiers) {
        /* The change is made on a copy, so heldKeys keeps the state from before the press for
           releaseHeldKeys. */
        BYTE state[256];
        GetKeyboardState(run.heldKeys);
        memcpy(state, run.heldKeys, sizeof state);
        /* 0x80 marks a key as down. Both the general and the left-hand key are set, since code may
           ask for either. */
        if (step->modifiers & STEP_KEY_CTRL)
            state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
        if (step->modifiers & STEP_KEY_SHIFT)
            state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
        if (step->modifiers & STEP_KEY_ALT)
            state[VK_MENU] = state[VK_LMENU] = 0x80;
        SetKeyboardState(state);
        run.keysHeld = 1;
    }
    const int alt = (step->modifiers & STEP_KEY_ALT) != 0;
    const UINT scan = MapVirtualKeyW(step->virtualKey, 0 /* MAPVK_VK_TO_VSC */);
    /* Repeat count 1, scan code from bit 16, and bit 29 for Alt: scan code 0x1E with Alt gives
       0x201E0001. */
    const LPARAM down = 1 | ((LPARAM)scan << 16) | (alt ? 1 << 29 : 0);
    PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, step->virtualKey, down);
    /* A key-up also carries bits 30 and 31, for was down and is being released: the example above
       becomes 0xE01E0001. */
    PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, step->virtualKey, down | (3u << 30));
    return doneStep();
}

/* Does not block: it looks once and returns PENDING, and the tick calls it again for the same step
   until the name is found or the time is up. */
static Result waitFor(HWND window, const ParsedStep *step)
{
    if (!run.waiting) {
        run.waiting = 1;
        run.waitingSince = GetTickCount();
    }
    /* Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
       ms. */
    const DWORD waited = GetTickCount() - run.waitingSince;
    HWND found = NULL;
    const int count = control_count(window, &step->target, SCOPE_CONTROLS, &found);
    StepUnits detail = {NULL, 0};
    /* Tested before the time limit, so a wait of 0 ms still succeeds for a control already there.
       Two controls of the same name do not end the wait. */
    if (count == 1 && (!step->untilEnabled || IsWindowEnabled(found))) {
        units_append_ascii(&detail, "after ");
        units_append_int(&detail, (long)waited);
        units_append_ascii(&detail, " ms");
        Result result = {IHP_STEP_DONE, detail, NULL};
        return result;
    }
    if (waited < (DWORD)step->waitMs) {
        Result result = {PENDING, detail, NULL};
        return result;
    }
    units_append_ascii(&detail, "waited ");
    units_append_int(&detail, step->waitMs);
    units_append_ascii(&detail, " ms: ");
    if (count == 1) {
        units_append_quoted(&detail, step->target.units, step->target.count);
        units_append_ascii(&detail, " stayed disabled");
    } else {
        /* Called for its reason alone, none or more than one, which completes the message. */
        control_find(window, &step->target, SCOPE_CONTROLS, &detail);
    }
    Result result = {IHP_STEP_TIMED_OUT, detail, NULL};
    return result;
}

static Result take(HWND window, const ParsedStep *step)
{
    switch (step->kind) {
    case STEP_CLICK: return step->hasPoint ? clickAt(window, step) : click(window, step);
    case STEP_TYPE: return type(window, step);
    case STEP_CHOOSE: return step->target.count ? chooseIn(window, step) : chooseOption(window, step);
    case STEP_PRESS: return press(window, step);
    case STEP_WAIT: return waitFor(window, step);
    /* Only marks the window. The tick draws it, because the result frame has to go out between the
       drawing and the rows. */
    case STEP_SCREENSHOT: {
        Result result = doneStep();
        result.screenshotOf = window;
        return result;
    }
    case STEP_CLOSE:
        /* As the frame's close button: the window's own handling of it
         * decides what closing means. */
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return doneStep();
    }
    StepUnits why = {NULL, 0};
    units_append_ascii(&why, "unknown step");
    return failedWith(why);
}

/* The window that takes the steps: a dialog the item window opened while
 * it is up, else the item window while it shows. */
static HWND activeWindow(HWND window)
{
    if (!window || !IsWindow(window) || !IsWindowVisible(window))
        return NULL;
    /* A modal dialog disables its owner, so a disabled item window suggests one is up. GetWindow
       may give back the window itself when there is no enabled popup, hence the comparison. */
    if (!IsWindowEnabled(window)) {
        HWND popup = GetWindow(window, GW_ENABLEDPOPUP);
        if (popup && popup != window && IsWindowVisible(popup))
            return popup;
    }
    return window;
}

/* Called once the picture is drawn, before its rows go out, so the parent learns that a picture
   follows. run.next has not advanced yet, so the index is that of the screenshot step. */
static void announceScreenshot(void *unused)
{
    (void)unused;
    const StepUnits none = {NULL, 0};
    sendResult(IHP_STEP_DONE, &none, 1);
}

/* Asks the window to close, a dialog in front of it first, and tells the parent why. ended is set
   before anything else, so this happens once per run; if no window is showing any more, no frame
   is sent. */
static void endWindow(HWND window, const char *why)
{
    run.ended = 1;
    if (!activeWindow(window))
        return;
    HWND active = activeWindow(window);
    if (active != window)
        PostMessageW(active, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Frame frame;
    frame_begin(&frame, IHP_MSG_ANSWER);
    frame_u32(&frame, IHP_ANSWER_STEPS);
    frame_u32(&frame, IHP_ANSWERED_CLOSED);
    frame_ascii(&frame, why);
    frame_send(&frame);
}

/* Counterpart of sendResult for steps that Qt takes: the index comes from the caller, not
   run.next, and non-NULL pixels are a screenshot whose rows follow the result. */
static void qtStepDone(void *unused, uint32_t index, uint32_t outcome, const uint16_t *detail, uint32_t units,
                       const unsigned char *pixels, uint32_t width, uint32_t height)
{
    (void)unused;
    Frame frame;
    frame_begin(&frame, IHP_MSG_STEP_RESULT);
    frame_u32(&frame, index);
    frame_u32(&frame, outcome);
    frame_u32(&frame, pixels ? 1u : 0u);
    frame_text(&frame, IHP_TEXT_OK, (const wchar_t *)detail, units);
    frame_send(&frame);
    if (pixels)
        window_picture_send_pixels(pixels, width, height);
}

/* Sends the same ANSWER frame as endWindow, but posts no close to the window. */
static void qtStepsClosed(void *unused, const uint16_t *why, uint32_t units)
{
    (void)unused;
    run.ended = 1;
    Frame frame;
    frame_begin(&frame, IHP_MSG_ANSWER);
    frame_u32(&frame, IHP_ANSWER_STEPS);
    frame_u32(&frame, IHP_ANSWERED_CLOSED);
    frame_text(&frame, IHP_TEXT_OK, (const wchar_t *)why, units);
    frame_send(&frame);
}

/* A Qt window's controls are no windows: its own Qt takes the steps. */
static int handToQt(HWND window)
{
    const QtSteps *qt = qt_steps_for(window);
    if (!qt)
        return 0;
    /* These two arrays live only for the call to start and are freed right after it; the texts
       they point to stay in run until window_steps_end. */
    const uint16_t **texts = calloc(run.count, sizeof(uint16_t *));
    uint32_t *units = calloc(run.count, sizeof(uint32_t));
    int handed = 0;
    if (texts && units) {
        for (uint32_t i = 0; i < run.count; ++i) {
            texts[i] = run.texts[i].units;
            units[i] = (uint32_t)run.texts[i].count;
        }
        handed = qt->start(texts, units, run.count, qtStepDone, qtStepsClosed, NULL);
    }
    free(texts);
    free(units);
    /* Set only when Qt accepted; otherwise the tick goes on and drives the window by messages. */
    if (handed)
        run.qt = qt;
    return handed;
}

void window_steps_tick(HWND window)
{
    if (!run.active || run.ended || run.qt)
        return;
    /* Offered to Qt only while no step is finished, so a list is not split between the two ways.
       While a first wait is pending the offer is repeated on each tick. */
    if (run.next == 0 && handToQt(window))
        return;
    /* The keys posted on the last tick have been handled by now; the modifiers must be up before
       another step is taken. */
    releaseHeldKeys();
    if (run.next >= run.count || run.failed) {
        endWindow(window, run.failed ? "a step did not succeed" : "the window was still open after the last step");
        return;
    }
    HWND active = activeWindow(window);
    if (!active)
        return; /* the call returns; window_steps_end reports the rest */
    ParsedStep step;
    Result result;
    const StepUnits *text = &run.texts[run.next];
    /* Each text is parsed when its turn comes, so a malformed one fails at its place, after the
       steps before it have run. */
    if (step_text_parse(text->units, text->count, &step)) {
        result = take(active, &step);
    } else {
        result = failedWith(step.error);
        /* The result now owns the error text; emptying it here keeps step_text_free from freeing
           it as well. */
        step.error.units = NULL;
        step.error.count = 0;
    }
    step_text_free(&step);
    /* run.next stays, so the next tick parses and tries the same wait again. */
    if (result.outcome == PENDING) {
        units_free(&result.detail);
        return;
    }
    if (result.screenshotOf) {
        const char *why = "";
        if (!window_picture_send_announced(result.screenshotOf, &why, announceScreenshot, NULL)) {
            StepUnits detail = {NULL, 0};
            units_append_ascii(&detail, "the window could not be drawn: ");
            units_append_ascii(&detail, why);
            Result failure = failedWith(detail);
            report(&failure);
            return;
        }
        /* announceScreenshot has already sent this step's result, so only the index moves; report
           would send a second one. */
        ++run.next;
        return;
    }
    report(&result);
}

/* Call when the window's run is over. Steps not reached are reported here, and run is cleared so
   that later ticks do nothing. */
void window_steps_end(int windowSeen)
{
    releaseHeldKeys();
    /* Steps handed to Qt are left to it to finish; the loop below skips them. */
    if (run.qt)
        run.qt->finish(windowSeen);
    while (run.active && !run.qt && run.next < run.count) {
        StepUnits detail = {NULL, 0};
        uint32_t outcome = IHP_STEP_NOT_RUN;
        /* Checked first: after a failure the rest count as not run, whatever became of the window,
           and carry no detail. */
        if (run.failed) {
            outcome = IHP_STEP_NOT_RUN;
        } else if (!windowSeen) {
            outcome = IHP_STEP_NO_WINDOW;
            units_append_ascii(&detail, "the module showed no item window: no window to drive");
        } else {
            outcome = IHP_STEP_WINDOW_GONE;
            units_append_ascii(&detail, "the window had ended before this step");
        }
        sendResult(outcome, &detail, 0);
        units_free(&detail);
        ++run.next;
    }
    freeTexts(run.texts, run.count);
    memset(&run, 0, sizeof run);
}
