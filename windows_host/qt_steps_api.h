/*
 * qt_steps_api.h - what the Windows hosts and item-steps-qt6.dll say to
 * each other. A Qt module draws its controls itself: its window tree holds
 * the top window only. The DLL, built from runner/window against Qt 6,
 * takes the steps inside the module's own Qt, as the Linux host does; the
 * host loads it from beside itself once the module has loaded
 * Qt6Widgets.dll, whose copy in the process it then shares. Qt 6 keeps its
 * binary interface within 6.x, so a DLL built with 6.4 serves a module of a
 * later 6.x.
 *
 * Plain C; every call is made on the GUI thread, which runs the module's
 * event loop.
 */
#ifndef WINDOWS_HOST_QT_STEPS_API_H
#define WINDOWS_HOST_QT_STEPS_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Told of each step's result, in order (IHP_STEP_...); detail is valid
 * for the call only. A screenshot's picture comes as width x height 32-bit
 * pixels, bytes B, G, R, A, top row first; pixels is NULL for none. */
typedef void (*QtStepDoneFn)(void *context, uint32_t index, uint32_t outcome, const uint16_t *detail,
                             uint32_t detailUnits, const unsigned char *pixels, uint32_t width, uint32_t height);
/* The steps left the window open (or one failed), so it was closed. */
typedef void (*QtStepsClosedFn)(void *context, const uint16_t *why, uint32_t whyUnits);

/* Takes the steps on the module's shown Qt window (a dialog it opened
 * over it first), from its event loop. Returns 1 when they were handed
 * over; 0 when there is no QApplication or no shown window of it, and
 * the host drives the window tree itself. The texts are copied. */
typedef int (*QtStepsStartFn)(const uint16_t *const *texts, const uint32_t *units, uint32_t count,
                              QtStepDoneFn done, QtStepsClosedFn closed, void *context);
/* The call returned: the steps not taken are reported, then forgotten. */
typedef void (*QtStepsFinishFn)(int windowSeen);

#define QT_STEPS_DLL L"item-steps-qt6.dll"
#define QT_STEPS_START "item_steps_qt_start"
#define QT_STEPS_FINISH "item_steps_qt_finish"

#ifdef __cplusplus
}
#endif

#endif
