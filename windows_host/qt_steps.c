/*
 * Loads the Qt steps driver from the host's own folder on first need and hands out its start and
 * finish functions for Qt windows. The load is tried once per process, and its result, good or
 * bad, serves later calls.
 */
#include "qt_steps.h"

#include <stdio.h>
#include <wchar.h>

static QtSteps steps;
static int tried;

static int isQtWindow(HWND window)
{
    wchar_t className[64];
    /* Qt names its window classes Qt<version>QWindow...: Qt640QWindowIcon. */
    return GetClassNameW(window, className, 64) > 2 && wcsncmp(className, L"Qt", 2) == 0
           && wcsstr(className, L"QWindow") != NULL;
}

static void load(void)
{
    tried = 1;
    wchar_t path[MAX_PATH + 32];
    const DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    /* A length of MAX_PATH means the path was cut. The 32 extra characters leave room for the
       DLL's name. */
    if (length == 0 || length >= MAX_PATH)
        return;
    wchar_t *slash = wcsrchr(path, L'\\');
    if (!slash)
        return;
    wcscpy(slash + 1, QT_STEPS_DLL);
    /* Its Qt imports bind to the module's Qt, already in the process. */
    HMODULE driver = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!driver) {
        fprintf(stderr, "item-host: %ls did not load (error %lu): steps see the window tree only\n", path,
                (unsigned long)GetLastError());
        return;
    }
    steps.start = (QtStepsStartFn)(void *)GetProcAddress(driver, QT_STEPS_START);
    steps.finish = (QtStepsFinishFn)(void *)GetProcAddress(driver, QT_STEPS_FINISH);
    if (!steps.start || !steps.finish) {
        /* Both or neither: qt_steps_for tests start alone. */
        steps.start = NULL;
        steps.finish = NULL;
        FreeLibrary(driver);
    }
}

const QtSteps *qt_steps_for(HWND window)
{
    /* Checked before load, so that the single attempt is not spent before Qt's widgets are in the
       process. */
    if (!isQtWindow(window) || !GetModuleHandleW(L"Qt6Widgets.dll"))
        return NULL;
    if (!tried)
        load();
    return steps.start ? &steps : NULL;
}
