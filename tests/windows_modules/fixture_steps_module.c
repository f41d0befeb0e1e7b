/*
 * fixture_steps_module.c - a Windows item module whose window is made of
 * the usual Win32 controls, for steps taken through the window tree: a
 * label "Ответ:" and its edit, three radio buttons ("Волга", "Лена", "Обь"),
 * a label "Город" and its drop-down list, two buttons "Да", a disabled
 * "Нельзя", a panel "Шкала" that draws itself and takes clicks by place,
 * and "Готово" (the default button) that ends the window with 1; Escape or
 * the frame's close button end it with 2. Its own modal loop with
 * IsDialogMessage, as a dialog's.
 *
 * The getters tell what was done: GetMyEntAnswer the edit's text,
 * GetMyReturnIntValue1 the radio button chosen (1..3, 0 none),
 * GetMyReturnIntValue2 the city chosen (1..2, 0 none) plus 10 for every
 * change the list told its parent of, GetMyScriptForReturn "X,Y" of the
 * last click in the panel, GetMyResult how the window ended.
 */
#include "item_module_api.h"

#include <windows.h>

#include <stdio.h>
#include <wchar.h>

enum { ID_ANSWER = 10, ID_RIVER = 20, ID_CITY = 30, ID_YES = 40, ID_DISABLED = 50, ID_PANEL = 60 };

static const wchar_t windowClass[] = L"ItemFixtureSteps";
static const wchar_t panelClass[] = L"ItemFixtureStepsPanel";

static HWND window;
static int ended;
static int32_t result;
static int32_t river;
static int32_t cityChanges;
static ItemChar16 answer[256];
static ItemChar16 panelClick[32];
static const ItemChar16 emptyText[1] = {0};

static HINSTANCE selfInstance(void)
{
    HMODULE self = NULL;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (const wchar_t *)&selfInstance, &self);
    return self;
}

static void endWith(int32_t value)
{
    if (ended)
        return;
    GetWindowTextW(GetDlgItem(window, ID_ANSWER), (wchar_t *)answer, 256);
    for (int i = 0; i < 3; ++i)
        if (SendMessageW(GetDlgItem(window, ID_RIVER + i), BM_GETCHECK, 0, 0) == BST_CHECKED)
            river = i + 1;
    result = value;
    ended = 1;
    ShowWindow(window, SW_HIDE);
}

static LRESULT CALLBACK panelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONUP) {
        wchar_t text[32];
        swprintf(text, 32, L"%d,%d", (int)(short)LOWORD(lParam), (int)(short)HIWORD(lParam));
        wcscpy((wchar_t *)panelClick, text);
        return 0;
    }
    if (message == WM_PAINT || message == WM_PRINTCLIENT) {
        PAINTSTRUCT paint;
        HDC dc = message == WM_PAINT ? BeginPaint(hwnd, &paint) : (HDC)wParam;
        RECT rect;
        GetClientRect(hwnd, &rect);
        FillRect(dc, &rect, GetSysColorBrush(COLOR_WINDOW));
        rect.right /= 2;
        FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
        if (message == WM_PAINT)
            EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_CITY && HIWORD(wParam) == CBN_SELCHANGE)
            cityChanges += 10;
        switch (LOWORD(wParam)) {
        case IDOK: endWith(ITEM_RESULT_DONE); return 0;
        case IDCANCEL: endWith(ITEM_RESULT_DONT_KNOW); return 0;
        }
        break;
    case WM_CLOSE: endWith(ITEM_RESULT_DONT_KNOW); return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

static HWND add(const wchar_t *className, const wchar_t *text, DWORD style, int id, int x, int y, int width,
                int height)
{
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, window,
                           (HMENU)(INT_PTR)id, selfInstance(), NULL);
}

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    (void)sr;
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    (void)rpch;
    WNDCLASSW info = {0};
    info.lpfnWndProc = windowProc;
    info.hInstance = selfInstance();
    info.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    info.lpszClassName = windowClass;
    RegisterClassW(&info);
    info.lpfnWndProc = panelProc;
    info.lpszClassName = panelClass;
    RegisterClassW(&info);

    ended = 0;
    result = 0;
    river = 0;
    cityChanges = 0;
    answer[0] = 0;
    panelClick[0] = 0;
    window = CreateWindowExW(WS_EX_DLGMODALFRAME, windowClass, L"Шаги", WS_CAPTION | WS_SYSMENU | WS_POPUP,
                             CW_USEDEFAULT, CW_USEDEFAULT, 420, 300, NULL, NULL, selfInstance(), NULL);
    if (!window)
        return ITEM_RESULT_DONT_KNOW;
    add(L"STATIC", L"&Ответ:", 0, -1, 10, 10, 80, 20);
    add(L"EDIT", L"прежний", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, ID_ANSWER, 100, 10, 200, 22);
    add(L"BUTTON", L"Волга", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, ID_RIVER, 10, 40, 90, 20);
    add(L"BUTTON", L"Лена", BS_AUTORADIOBUTTON, ID_RIVER + 1, 110, 40, 90, 20);
    add(L"BUTTON", L"Обь", BS_AUTORADIOBUTTON, ID_RIVER + 2, 210, 40, 90, 20);
    add(L"STATIC", L"Город", WS_GROUP, -1, 10, 72, 80, 20);
    HWND city = add(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, ID_CITY, 100, 70, 200, 120);
    SendMessageW(city, CB_ADDSTRING, 0, (LPARAM)L"Казань");
    SendMessageW(city, CB_ADDSTRING, 0, (LPARAM)L"Москва");
    add(L"BUTTON", L"Да", WS_TABSTOP, ID_YES, 10, 110, 60, 24);
    add(L"BUTTON", L"Да", WS_TABSTOP, ID_YES + 1, 80, 110, 60, 24);
    EnableWindow(add(L"BUTTON", L"Нельзя", WS_TABSTOP, ID_DISABLED, 150, 110, 80, 24), FALSE);
    add(panelClass, L"Шкала", 0, ID_PANEL, 10, 150, 200, 40);
    add(L"BUTTON", L"Готово", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 300, 220, 90, 26);
    ShowWindow(window, SW_SHOW);
    SetFocus(GetDlgItem(window, ID_ANSWER));

    MSG message;
    while (!ended && GetMessageW(&message, NULL, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    cityChanges += (int32_t)SendMessageW(city, CB_GETCURSEL, 0, 0) + 1;
    DestroyWindow(window);
    window = NULL;
    return result;
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return 0;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void) { return emptyText; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void) { return panelClick; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void) { return answer; }
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void) { return emptyText; }
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void) { return river; }
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void) { return cityChanges; }
ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void) { return result; }
