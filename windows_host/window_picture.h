/*
 * window_picture.h - a picture of the item window, drawn into a bitmap of
 * the host's own and sent to the parent as PICTURE frames, which turns it
 * into a PNG.
 */
#ifndef WINDOWS_HOST_WINDOW_PICTURE_H
#define WINDOWS_HOST_WINDOW_PICTURE_H

#include <windows.h>

#include <stdint.h>

/* Draws the client area of window and its child windows into a bitmap
 * and sends it. Returns 0, with *detail saying why, when it cannot. */
int window_picture_send(HWND window, const char **detail);

/* The same, with announce(context) called once the picture is drawn and
 * before its rows are sent: a frame that says a picture follows. */
/* Pixels drawn elsewhere (a Qt window drawn by Qt): width x height, bytes
 * B, G, R, A, top row first, at most IHP_MAX_PICTURE_SIDE each way. */
int window_picture_send_pixels(const unsigned char *pixels, uint32_t width, uint32_t height);

int window_picture_send_announced(HWND window, const char **detail, void (*announce)(void *), void *context);

#endif
