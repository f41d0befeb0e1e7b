/*
 * fixture_dialog_module.c - a Windows item module with a window of its own:
 * PrepareAndShowModal shows a top-level window with the three buttons
 * "Готово", "Не знаю" and "Выйти из теста" and runs its own modal loop
 * until one of them, Enter, Escape, the frame's close button or the item
 * time limit ends it (1, 2, 5, 1, 2, 2, 1). "Выйти из теста" is enabled in
 * the two training lesson types only. Like the bench's own module, it
 * leaves every result value empty or zero.
 *
 * Built with FIXTURE_PLAIN_CAPTIONS, the buttons read "OK", "Cancel" and
 * "Leave", so a caller finds none of the three captions.
 */
#include "item_module_api.h"

#include <windows.h>

enum { ID_LEAVE = 5, TICK_MS = 50 };

static const wchar_t windowClass[] = L"ItemFixtureDialog";
static const ItemChar16 emptyText[1] = {0};

static HWND window;
static int32_t lessonType;
static int32_t secondsTO;
static DWORD shownAt;
static int32_t result;
static int ended;

static void endWith(int32_t value)
{
    if (ended)
        return;
    result = value;
    ended = 1;
    KillTimer(window, 1);
    ShowWindow(window, SW_HIDE);
}

static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: endWith(ITEM_RESULT_DONE); return 0;
        case IDCANCEL: endWith(ITEM_RESULT_DONT_KNOW); return 0;
        case ID_LEAVE: endWith(ITEM_RESULT_LEAVE_TEST); return 0;
        }
        break;
    case WM_TIMER:
        if (secondsTO > 0 && GetTickCount() - shownAt >= (DWORD)secondsTO * 1000u)
            endWith(ITEM_RESULT_DONE);
        return 0;
    case WM_CLOSE:
        endWith(ITEM_RESULT_DONT_KNOW);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

static HINSTANCE selfInstance(void)
{
    HMODULE self = NULL;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                           | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (const wchar_t *)&windowProc, &self);
    return self;
}

static void addButton(const wchar_t *caption, int id, int x, int width, DWORD style)
{
    HWND button = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                                  x, 200, width, 25, window, (HMENU)(INT_PTR)id, selfInstance(), NULL);
    (void)button;
}

static void destroyWindow(void)
{
    if (window)
        DestroyWindow(window);
    window = NULL;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    lessonType = sr.myLessonType;
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    WNDCLASSW windowClassInfo = {0};
    windowClassInfo.lpfnWndProc = windowProc;
    windowClassInfo.hInstance = selfInstance();
    windowClassInfo.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    windowClassInfo.lpszClassName = windowClass;
    RegisterClassW(&windowClassInfo);

    destroyWindow(); /* an earlier window not destroyed by the caller */
    secondsTO = rpch.SecondsTO;
    ended = 0;
    result = 0;
    window = CreateWindowExW(WS_EX_DLGMODALFRAME, windowClass, L"FormFromDLL",
                             WS_CAPTION | WS_SYSMENU | WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 593,
                             309, NULL, NULL, selfInstance(), NULL);
    if (!window)
        return ITEM_RESULT_DONT_KNOW;
#ifdef FIXTURE_PLAIN_CAPTIONS
    addButton(L"Leave", ID_LEAVE, 77, 116, 0);
    addButton(L"OK", IDOK, 383, 81, BS_DEFPUSHBUTTON);
    addButton(L"Cancel", IDCANCEL, 470, 88, 0);
#else
    addButton(L"\u0412\u044b\u0439\u0442\u0438 \u0438\u0437 \u0442\u0435\u0441\u0442\u0430", ID_LEAVE,
              77, 116, 0);
    addButton(L"\u0413\u043e\u0442\u043e\u0432\u043e", IDOK, 383, 81, BS_DEFPUSHBUTTON);
    addButton(L"\u041d\u0435 \u0437\u043d\u0430\u044e", IDCANCEL, 470, 88, 0);
#endif
    EnableWindow(GetDlgItem(window, ID_LEAVE), lessonType == 0 || lessonType == 1);
    shownAt = GetTickCount();
    if (secondsTO > 0)
        SetTimer(window, 1, TICK_MS, NULL);
    ShowWindow(window, SW_SHOW);
    SetFocus(GetDlgItem(window, IDOK));

    MSG message;
    while (!ended && GetMessageW(&message, NULL, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return result;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    destroyWindow();
    return 0;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void) { return emptyText; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void) { return emptyText; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void) { return emptyText; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void) { return emptyText; }
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void) { return 0; }
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void) { return 0; }
ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void) { return 0; }
