#include "window_picture.h"

#include "item_host_protocol.h"
#include "wire.h"

#include <stdint.h>
#include <string.h>

#ifndef PW_CLIENTONLY
#define PW_CLIENTONLY 1
#endif

/* Asks window to print itself into a bitmap of its own size, laid over
 * what is already drawn beneath it, then puts that at (x, y) of target.
 * A bitmap of its own, not an offset origin: Wine's controls clip what
 * they draw to their client rectangle taken as device coordinates. */
static void printAt(HWND window, HDC target, int x, int y, int width, int height)
{
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    if (dc && bitmap) {
        HGDIOBJ previous = SelectObject(dc, bitmap);
        BitBlt(dc, 0, 0, width, height, target, x, y, SRCCOPY);
        SendMessageW(window, WM_PRINT, (WPARAM)dc, PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
        BitBlt(target, x, y, width, height, dc, 0, 0, SRCCOPY);
        SelectObject(dc, previous);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
}

/* Each child in its own place, bottom of the z-order first, as the screen
 * shows them. Windows' own PrintWindow draws the children too; Wine's draws
 * the window alone, and its headless driver has no screen to copy from, so
 * the host asks every child to print itself. */
static void printChildren(HWND parent, HWND top, HDC dc)
{
    HWND first = GetWindow(parent, GW_CHILD);
    if (!first)
        return;
    for (HWND child = GetWindow(first, GW_HWNDLAST); child; child = GetWindow(child, GW_HWNDPREV)) {
        if (!IsWindowVisible(child))
            continue;
        RECT rect;
        GetWindowRect(child, &rect);
        POINT at = {rect.left, rect.top};
        ScreenToClient(top, &at);
        printAt(child, dc, at.x, at.y, rect.right - rect.left, rect.bottom - rect.top);
        printChildren(child, top, dc);
    }
}

int window_picture_send_pixels(const unsigned char *pixels, uint32_t width, uint32_t height)
{
    const uint32_t rowBytes = width * 4u;
    uint32_t rowsPerFrame = (IHP_MAX_FRAME_BYTES - 64u) / rowBytes;
    if (rowsPerFrame < 1)
        rowsPerFrame = 1;
    for (uint32_t row = 0; row < height; row += rowsPerFrame) {
        const uint32_t count = height - row < rowsPerFrame ? height - row : rowsPerFrame;
        Frame frame;
        frame_begin(&frame, IHP_MSG_PICTURE);
        frame_u32(&frame, width);
        frame_u32(&frame, height);
        frame_u32(&frame, row);
        frame_u32(&frame, count);
        frame_bytes(&frame, pixels + (size_t)row * rowBytes, count * rowBytes);
        if (!frame_send(&frame))
            return 0;
    }
    return 1;
}

int window_picture_send(HWND window, const char **detail)
{
    return window_picture_send_announced(window, detail, NULL, NULL);
}

int window_picture_send_announced(HWND window, const char **detail, void (*announce)(void *), void *context)
{
    RECT client;
    if (!IsWindow(window) || !GetClientRect(window, &client)) {
        *detail = "the window is gone";
        return 0;
    }
    uint32_t width = (uint32_t)(client.right - client.left);
    uint32_t height = (uint32_t)(client.bottom - client.top);
    if (width == 0 || height == 0) {
        *detail = "the window has an empty client area";
        return 0;
    }
    if (width > IHP_MAX_PICTURE_SIDE)
        width = IHP_MAX_PICTURE_SIDE;
    if (height > IHP_MAX_PICTURE_SIDE)
        height = IHP_MAX_PICTURE_SIDE;

    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = (LONG)width;
    info.bmiHeader.biHeight = -(LONG)height; /* top row first */
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    ReleaseDC(NULL, screen);
    if (!dc || !bitmap || !bits) {
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
        *detail = "no bitmap for the picture";
        return 0;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    /* Whatever is not painted stays the dialog colour, not black. */
    RECT all = {0, 0, (LONG)width, (LONG)height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    PrintWindow(window, dc, PW_CLIENTONLY);
    printChildren(window, window, dc);
    GdiFlush();

    /* A 32-bit DIB leaves the fourth byte of each pixel undefined. */
    unsigned char *pixels = bits;
    for (size_t i = 0; i < (size_t)width * height; ++i)
        pixels[i * 4 + 3] = 255;
    if (announce)
        announce(context);
    const int sent = window_picture_send_pixels(pixels, width, height);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (!sent)
        *detail = "the pipe to the parent broke";
    return sent;
}
