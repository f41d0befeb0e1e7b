/*
 * Finds the control a step names among the visible child windows of a window. control_count and
 * control_find both run search, which has visitControl called for every descendant; there nameOf
 * works out the control's name, and plainName reduces it the same way as the wanted name, so that
 * the two compare. The Search record collects the matches and a list of the names present, from
 * which control_find builds its message. Texts returned here are freed by the caller with
 * units_free.
 */
#include "window_controls.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

StepUnits control_text(HWND control)
{
    StepUnits text = {NULL, 0};
    const int length = GetWindowTextLengthW(control);
    units_append(&text, NULL, 0);
    if (length <= 0 || !text.units)
        return text;
    wchar_t *units = malloc(((size_t)length + 1) * sizeof(wchar_t));
    if (!units)
        return text;
    /* The length asked for beforehand may be larger than the text, so the count GetWindowTextW
       returns is the one used. */
    const int got = GetWindowTextW(control, units, length + 1);
    units_append(&text, (const uint16_t *)units, got > 0 ? (size_t)got : 0);
    free(units);
    return text;
}

/* Window class names ignore case. A name cut to fit the buffer is longer than those compared here
   and matches none. */
static int classIs(HWND window, const wchar_t *name)
{
    wchar_t className[64];
    return GetClassNameW(window, className, 64) > 0 && _wcsicmp(className, name) == 0;
}

ControlKind control_kind(HWND control)
{
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    if (classIs(control, L"Button")) {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return CONTROL_CHECK_BOX;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return CONTROL_RADIO_BUTTON;
        case BS_GROUPBOX: return CONTROL_GROUP_BOX;
        default: return CONTROL_BUTTON;
        }
    }
    if (classIs(control, L"Edit") || classIs(control, L"RichEdit20W") || classIs(control, L"RICHEDIT50W"))
        return (style & ES_MULTILINE) ? CONTROL_TEXT_EDIT : CONTROL_LINE_EDIT;
    if (classIs(control, L"ComboBox") || classIs(control, L"ComboBoxEx32"))
        return CONTROL_COMBO_BOX;
    if (classIs(control, L"ListBox"))
        return CONTROL_LIST;
    if (classIs(control, L"Static"))
        return CONTROL_LABEL;
    return CONTROL_OTHER;
}

void control_append_kind(StepUnits *to, HWND control)
{
    /* Indexed by ControlKind, so the order has to follow that enum; CONTROL_OTHER has no entry and
       shows its window class instead. */
    static const char *const names[] = {"button",    "check box", "radio button", "group box", "line edit",
                                        "text edit", "combo box", "list",         "label"};
    const ControlKind kind = control_kind(control);
    if (kind != CONTROL_OTHER) {
        units_append_ascii(to, names[kind]);
        return;
    }
    wchar_t className[256];
    const int length = GetClassNameW(control, className, 256);
    units_append(to, (const uint16_t *)className, length > 0 ? (size_t)length : 0);
}

static int isSpaceUnit(uint16_t unit)
{
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0xA0 || unit == 0x3000
           || (unit >= 0x2000 && unit <= 0x200A);
}

/* What a person reads: "&Готово" is "Готово", "Ответ:" is "Ответ". */
static StepUnits plainName(const StepUnits *text)
{
    StepUnits plain = {NULL, 0};
    units_append(&plain, NULL, 0);
    for (size_t i = 0; i < text->count; ++i) {
        /* R&D becomes RD, A && B becomes A & B, and an & at the end is dropped. */
        if (text->units[i] == '&' && i + 1 < text->count && text->units[i + 1] != '&')
            continue;
        if (text->units[i] == '&' && i + 1 < text->count)
            ++i; /* && is one & */
        else if (text->units[i] == '&')
            continue;
        units_append(&plain, &text->units[i], 1);
    }
    size_t from = 0;
    size_t to = plain.count;
    while (from < to && isSpaceUnit(plain.units[from]))
        ++from;
    while (to > from && isSpaceUnit(plain.units[to - 1]))
        --to;
    /* One colon goes, after the spaces behind it and before those in front of it: "Name : "
       becomes "Name", and a lone ":" becomes empty. */
    if (to > from && plain.units[to - 1] == ':') {
        --to;
        while (to > from && isSpaceUnit(plain.units[to - 1]))
            --to;
    }
    StepUnits trimmed = {NULL, 0};
    units_append(&trimmed, plain.units ? plain.units + from : NULL, to - from);
    units_free(&plain);
    return trimmed;
}

static int isField(ControlKind kind)
{
    return kind == CONTROL_LINE_EDIT || kind == CONTROL_TEXT_EDIT || kind == CONTROL_COMBO_BOX
           || kind == CONTROL_LIST;
}

/* The name a control goes by: its own text, or a field's label's; empty
 * for one without a name. */
static StepUnits nameOf(HWND control, ControlKind kind, ControlScope scope)
{
    StepUnits empty = {NULL, 0};
    /* A field's own text is its content, so its name comes from the sibling just before it in Z
       order, if that is a visible static control showing text. The style test lets the left,
       centred, right, simple and unwrapped text types through and keeps out icons and frames. */
    if (isField(kind)) {
        HWND before = GetWindow(control, GW_HWNDPREV);
        const LONG labelStyle = before ? GetWindowLongW(before, GWL_STYLE) : 0;
        const LONG labelType = labelStyle & SS_TYPEMASK;
        if (!before || control_kind(before) != CONTROL_LABEL || !IsWindowVisible(before)
            || !(labelType <= SS_RIGHT || labelType == SS_SIMPLE || labelType == SS_LEFTNOWORDWRAP))
            return empty;
        StepUnits text = control_text(before);
        StepUnits name = plainName(&text);
        units_free(&text);
        return name;
    }
    /* A label is never a target itself, and a window of an unknown class has a name only in a
       scope other than SCOPE_CONTROLS. */
    if (kind == CONTROL_LABEL || (kind == CONTROL_OTHER && scope == SCOPE_CONTROLS))
        return empty;
    StepUnits text = control_text(control);
    StepUnits name = plainName(&text);
    units_free(&text);
    return name;
}

static int sameUnits(const StepUnits *a, const StepUnits *b)
{
    return a->count == b->count && (a->count == 0 || memcmp(a->units, b->units, a->count * sizeof(uint16_t)) == 0);
}

/* matchCount goes on past the 16 slots of matches, so it is the full count and not the number
   stored. */
typedef struct Search {
    ControlScope scope;
    StepUnits wanted;
    HWND matches[16];
    int matchCount;
    StepUnits present; /* "\"Готово\" (button), ..." */
} Search;

static BOOL CALLBACK visitControl(HWND control, LPARAM searchPointer)
{
    Search *search = (Search *)searchPointer;
    if (!IsWindowVisible(control))
        return TRUE;
    /* A combo box's own edit and list are parts of it. */
    HWND parent = GetParent(control);
    /* ComboBoxEx32 counts as a combo box too, so the ComboBox inside it is passed over and the
       outer control alone can match. */
    if (parent && control_kind(parent) == CONTROL_COMBO_BOX)
        return TRUE;
    const ControlKind kind = control_kind(control);
    StepUnits name = nameOf(control, kind, search->scope);
    /* Nameless controls leave before the comparison, so an empty wanted name matches nothing. */
    if (name.count == 0) {
        units_free(&name);
        return TRUE;
    }
    if (sameUnits(&name, &search->wanted)) {
        if (search->matchCount < (int)(sizeof search->matches / sizeof search->matches[0]))
            search->matches[search->matchCount] = control;
        ++search->matchCount;
    }
    if (search->present.count)
        units_append_ascii(&search->present, ", ");
    units_append_quoted(&search->present, name.units, name.count);
    units_append_ascii(&search->present, " (");
    control_append_kind(&search->present, control);
    units_append_ascii(&search->present, ")");
    units_free(&name);
    return TRUE;
}

static void search(HWND window, const StepUnits *name, ControlScope scope, Search *found)
{
    memset(found, 0, sizeof *found);
    found->scope = scope;
    found->wanted = plainName(name);
    /* EnumChildWindows with NULL would go through the top-level windows of the desktop instead. */
    if (window)
        EnumChildWindows(window, visitControl, (LPARAM)found);
}

static void searchDone(Search *found)
{
    units_free(&found->wanted);
    units_free(&found->present);
}

/* Several matches are no error here: first gets the earliest one visited, or NULL when there is
   none. A caller that wants only the count passes NULL for first. */
int control_count(HWND window, const StepUnits *name, ControlScope scope, HWND *first)
{
    Search found;
    search(window, name, scope, &found);
    const int count = found.matchCount;
    if (first)
        *first = count > 0 ? found.matches[0] : NULL;
    searchDone(&found);
    return count;
}

/* Succeeds only for exactly one match. why is appended to, and left alone on success; a miss reads
   like: no control "Save"; the window has "OK" (button). */
HWND control_find(HWND window, const StepUnits *name, ControlScope scope, StepUnits *why)
{
    Search found;
    search(window, name, scope, &found);
    HWND control = found.matchCount == 1 ? found.matches[0] : NULL;
    if (!control && found.matchCount == 0) {
        units_append_ascii(why, "no control ");
        units_append_quoted(why, name->units, name->count);
        if (found.present.count == 0) {
            units_append_ascii(why, ": the window has no named controls");
        } else {
            units_append_ascii(why, "; the window has ");
            units_append(why, found.present.units, found.present.count);
        }
    } else if (!control) {
        units_append_quoted(why, name->units, name->count);
        units_append_ascii(why, " names ");
        units_append_int(why, found.matchCount);
        units_append_ascii(why, " controls: ");
        /* With 20 matches the message says 20 but lists the 16 that were stored. */
        const int listed = found.matchCount < 16 ? found.matchCount : 16;
        for (int i = 0; i < listed; ++i) {
            units_append_ascii(why, i ? ", a " : "a ");
            control_append_kind(why, found.matches[i]);
        }
    }
    searchDone(&found);
    return control;
}
