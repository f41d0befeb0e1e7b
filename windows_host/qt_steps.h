/*
 * qt_steps.h - item-steps-qt6.dll (qt_steps_api.h) as the host uses it:
 * loaded from beside the host once the module has loaded Qt 6's widgets.
 */
#ifndef WINDOWS_HOST_QT_STEPS_H
#define WINDOWS_HOST_QT_STEPS_H

#include "qt_steps_api.h"

#include <windows.h>

typedef struct QtSteps {
    QtStepsStartFn start;
    QtStepsFinishFn finish;
} QtSteps;

/* The driver when window is a window of Qt's and the module has Qt 6's
 * widgets loaded; NULL otherwise (or when the DLL is not beside the host,
 * which is said once on standard error). */
const QtSteps *qt_steps_for(HWND window);

#endif
