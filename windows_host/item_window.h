/*
 * item_window.h - the item window a module shows during PrepareAndShowModal:
 * finding it (a visible top-level window of this process that was not there
 * before the call), telling the parent about it, taking its picture, and
 * answering it as the parent scripted.
 */
#ifndef WINDOWS_HOST_ITEM_WINDOW_H
#define WINDOWS_HOST_ITEM_WINDOW_H

#include <stdint.h>

/* Before the call: remembers the windows already there and starts
 * watching from a timer of this thread, which the module's own modal loop
 * dispatches. With pictureWanted, the window's picture is sent
 * pictureAfterMs after it appeared, and a scripted answer due earlier
 * waits for it. With endPictureWanted, a picture of the window as it ended
 * follows: just before it hides, or before the scripted answer is given,
 * with the answering button drawn pressed. Steps set for the call
 * (window_steps.h) drive the window in place of the answer. */
void item_window_watch(uint32_t answer, uint32_t answerAfterMs, int pictureWanted, uint32_t pictureAfterMs,
                       int endPictureWanted);

/* After the call: stops watching; sends ANSWER(NO_WINDOW) when an answer
 * was scripted and no window appeared, and NO_PICTURE when a picture was
 * wanted and not taken; a window still shown ended here. */
void item_window_finish(void);

#endif
