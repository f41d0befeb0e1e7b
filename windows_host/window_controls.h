/*
 * window_controls.h - the controls of an item window as a person names
 * them, found through the window tree: a button's, check box's or radio
 * button's text, a group box's title, and for an edit, combo box or list
 * box the text of the label (a static control) just before it. A
 * mnemonic's & and a label's closing colon are left out. The errors say
 * what runner/window/ControlFinder.h says on Linux, word for word.
 */
#ifndef WINDOWS_HOST_WINDOW_CONTROLS_H
#define WINDOWS_HOST_WINDOW_CONTROLS_H

#include "step_text.h"

#include <windows.h>

typedef enum ControlKind {
    CONTROL_BUTTON,
    CONTROL_CHECK_BOX,
    CONTROL_RADIO_BUTTON,
    CONTROL_GROUP_BOX,
    CONTROL_LINE_EDIT,
    CONTROL_TEXT_EDIT,
    CONTROL_COMBO_BOX,
    CONTROL_LIST,
    CONTROL_LABEL,
    CONTROL_OTHER /* a window of a class of the module's own */
} ControlKind;

/* Which windows a name may find: the controls, or any window with a text
 * (a panel that draws what it shows, for a click at a place in it). */
typedef enum ControlScope { SCOPE_CONTROLS, SCOPE_ANY_WINDOW } ControlScope;

ControlKind control_kind(HWND control);

/* "button", "line edit", ...; the class name for CONTROL_OTHER. */
void control_append_kind(StepUnits *to, HWND control);

/* The one shown control of window that name names, or NULL with why
 * filled: none (and what there is), or more than one (and which). */
HWND control_find(HWND window, const StepUnits *name, ControlScope scope, StepUnits *why);

/* How many shown controls name names; *found is the first. */
int control_count(HWND window, const StepUnits *name, ControlScope scope, HWND *found);

/* A window's text (GetWindowText), zero-terminated. */
StepUnits control_text(HWND control);

#endif
