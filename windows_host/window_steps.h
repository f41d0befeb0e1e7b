/*
 * window_steps.h - the steps of an item test (STEPS) taken on the item
 * window through the window tree, as a person's input: buttons clicked,
 * fields typed into, entries chosen, keys posted. One step at a time from
 * the item window's poll timer, so that what a step posted is handled by
 * the module's own loop before the next one looks; a STEP_RESULT for each.
 */
#ifndef WINDOWS_HOST_WINDOW_STEPS_H
#define WINDOWS_HOST_WINDOW_STEPS_H

#include <windows.h>

#include <stdint.h>
#include <wchar.h>

/* The steps for the next PrepareAndShowModal, as the parent sent them
 * (copied); count 0 clears them. */
void window_steps_set(wchar_t **texts, const uint32_t *counts, uint32_t count);
int window_steps_wanted(void);

/* The call begins: the steps set are taken by it. */
void window_steps_begin(void);
/* From the poll timer, once the item window has shown: the next step, or
 * the end of the steps (a window still open is closed through its frame,
 * and ANSWER(IHP_ANSWER_STEPS) says why). */
void window_steps_tick(HWND window);
/* The call returned: the steps not taken are reported. */
void window_steps_end(int windowSeen);

#endif
