/*
 * item_host_protocol.h - what the bench and an item host say to each other.
 *
 * An item host is a child process that loads one item module and calls its
 * entry points when its parent asks, so that a module that crashes, hangs or
 * exits takes only the host down. The Linux host is `itembench --item-host`;
 * the Windows hosts (item-host-32.exe, item-host-64.exe) run under Wine. All
 * of them speak this protocol over their standard input (parent -> host) and
 * standard output (host -> parent). A host moves what the module writes to
 * standard output over to standard error before it loads anything.
 *
 * Frames, both ways:
 *
 *   u32  length of what follows, at most IHP_MAX_FRAME_BYTES
 *   u16  message type (IHP_MSG_...)
 *   ...  the fields of that type, in the order given below
 *
 * Field encodings, all little-endian:
 *   u16, u32, i32, u64   2, 4, 4, 8 bytes
 *   text                 u32 state (IHP_TEXT_...), u32 count of UTF-16 code
 *                        units, then the units; a null or unterminated text
 *                        carries what could be read (count 0 for null)
 *   texts                u32 count, then that many text fields
 *   bytes                u32 count, then that many bytes
 *
 * A reader checks every length against what is left of the frame. A frame
 * that is too long, ends inside a field, holds bytes after its last field,
 * or has an unknown type is malformed: the reader stops reading and the
 * connection is over (the host exits with IHP_EXIT_PROTOCOL_ERROR; the
 * parent reports the host as broken). Neither side ever waits for bytes a
 * frame did not announce.
 *
 * Conversation:
 *   host   HELLO (first frame, unasked)
 *   parent LOAD            host  ENTERING(LOAD) LOADED
 *   parent CALL ...        host  ENTERING(fn) [WINDOW_SHOWN] [ANSWER] RETURNED
 *   parent TAKE_PICTURE, CALL PrepareAndShowModal
 *                          host  ENTERING WINDOW_SHOWN PICTURE... | NO_PICTURE
 *                                [ANSWER] RETURNED
 *   parent CALL PrepareAndShowModal (answer IHP_ANSWER_RECORD)
 *                          host  ENTERING WINDOW_SHOWN RECORDED_STEP... RETURNED
 *   parent QUERY           host  STATE
 *   parent UNLOAD          host  ENTERING(UNLOAD) [ENTERING(RELEASED) [THREADS_LEFT]]
 *                                UNLOADED
 *   parent QUIT            host  exits with status 0
 * A text getter's call holds an ENTERING for each of the module's other
 * getters that the host calls between two readings of the text, then one
 * for the getter again before RETURNED (IHP_TEXT_CHANGED).
 * A host sends HEARTBEAT frames from a timer of its GUI thread at the
 * interval given on its command line (--heartbeat-ms N), also while a
 * module's window runs its modal loop, so a module that waits for a learner
 * keeps beating and one stuck in a loop of its own does not. A FAULT frame
 * (a structured exception or a caught signal inside a call) is the host's
 * last frame before it exits with IHP_EXIT_FAULT. A CRASH frame tells where
 * a module crashed: a Windows host sends it just before FAULT, the Linux
 * host just before it lets the signal end it.
 *
 * Version 2 added where a module crashed (CRASH) and the picture of the
 * item window (TAKE_PICTURE, PICTURE, NO_PICTURE) and changed nothing else:
 * a parent still talks to a host of version 1, asks it for no pictures and
 * reports its crashes without their place.
 *
 * Version 3 added the picture of the item window as it ended: TAKE_PICTURE
 * with IHP_PICTURE_AT_END. A parent asks a host of version 2 for none.
 *
 * Version 4 added the threads a library left running after its release:
 * a host waits briefly for them in the pseudo-call RELEASED, so
 * that a crash in one is told as one, and THREADS_LEFT says how many were
 * still running. A host that does not count them never sends it.
 *
 * Version 5 added steps that drive the item window as a learner would: STEPS,
 * sent ahead of a PrepareAndShowModal as TAKE_PICTURE is, and a STEP_RESULT
 * for each step. A parent sends no steps to a host of version 4 and says
 * that host cannot drive windows.
 *
 * Version 6 added recording what a person does in the item window: the
 * answer IHP_ANSWER_RECORD in CALL PrepareAndShowModal, and a RECORDED_STEP
 * for each thing done, as the step that does it again. A parent asks a host
 * of version 5 for no recording and says that host cannot record. It also
 * added SHOW_STEPS, which slows the steps down for a person to watch.
 *
 * Plain C99; shared by the bench (C++) and the Windows hosts (C).
 */
#ifndef ITEM_HOST_PROTOCOL_H
#define ITEM_HOST_PROTOCOL_H

#include <stdint.h>

/* Raised whenever a frame's meaning changes; HELLO carries it and a parent
 * refuses a host older than IHP_MIN_VERSION or newer than its own. */
#define IHP_VERSION 6u
/* The oldest host a parent still talks to. */
#define IHP_MIN_VERSION 1u
/* The version that brought pictures of the item window. */
#define IHP_PICTURE_VERSION 2u
/* The version that brought the picture of the window as it ended. */
#define IHP_END_PICTURE_VERSION 3u

/* TAKE_PICTURE's "after ms" that asks for the window as it ended: just
 * before it was hidden, or before the scripted answer was given, with the
 * button that answers drawn pressed. */
#define IHP_PICTURE_AT_END 0xFFFFFFFFu
/* The version that brought the threads left after a release. */
#define IHP_THREADS_VERSION 4u
/* The version that brought steps (STEPS, STEP_RESULT). */
#define IHP_STEPS_VERSION 5u
/* The version that brought recording (IHP_ANSWER_RECORD, RECORDED_STEP)
 * and steps shown slowly (SHOW_STEPS). */
#define IHP_RECORD_VERSION 6u

/* The largest picture a host sends, in pixels each way; a bigger window is
 * cut to its top left part. */
#define IHP_MAX_PICTURE_SIDE 4096u

/* 64 K code units per text, five texts plus room: far above any real
 * frame, small enough that a garbage length is refused, not allocated. */
#define IHP_MAX_FRAME_BYTES (4u * 1024u * 1024u)

/* A CRASH frame carries at most this many code addresses. */
#define IHP_MAX_CRASH_FRAMES 64u

/* A getter's text is read up to this many code units, the terminator not
 * counted; a longer one is reported as IHP_TEXT_UNTERMINATED. */
#define IHP_MAX_TEXT_UNITS 65536u

/* LOADED lists at most this many other exported names, of at most
 * IHP_MAX_OTHER_EXPORT_UNITS code units in all, so that a module with tens
 * of thousands of names still gets its reply; a list that was cut ends with
 * one more entry, "\u2026 N more" (U+2026 and N the names left out). */
#define IHP_MAX_OTHER_EXPORTS 1000u
#define IHP_MAX_OTHER_EXPORT_UNITS 65536u

/* Message types. */
enum {
    /* host -> parent */
    IHP_MSG_HELLO = 1,        /* u32 version, u32 pointer bits (32 or 64), text host kind */
    IHP_MSG_HEARTBEAT = 2,    /* no fields */
    IHP_MSG_ENTERING = 3,     /* u16 call (IHP_CALL_...): sent just before the host makes it */
    IHP_MSG_RETURNED = 4,     /* u16 call, i32 value, text value (state IHP_TEXT_NONE for
                                 calls that return an integer) */
    IHP_MSG_LOADED = 5,       /* u32 load status (IHP_LOAD_...), text reason,
                                 texts missing entry points (in lookup order),
                                 texts other exported names (empty where unknown) */
    IHP_MSG_WINDOW_SHOWN = 6, /* u32 found buttons (IHP_BUTTON_... bits), text window title */
    IHP_MSG_ANSWER = 7,       /* u32 answer (IHP_ANSWER_...), u32 outcome (IHP_ANSWERED_...),
                                 text detail */
    IHP_MSG_FAULT = 8,        /* u16 call, u32 code (signal number or exception code),
                                 text description */
    IHP_MSG_STATE = 9,        /* u64 resident bytes, u32 visible top-level windows,
                                 u32 all top-level windows (of the host, alive) */
    IHP_MSG_UNLOADED = 10,    /* no fields */
    IHP_MSG_ERROR = 11,       /* text: what the host refused (a malformed frame, a call
                                 out of order); the host exits after it */
    IHP_MSG_CRASH = 12,       /* since version 2: u16 call, u32 code (signal number or
                                 exception code), u32 detail (si_code; for an access
                                 violation 0 read, 1 write, 8 execute), u32 1 when the
                                 fault address is known, u64 fault address, u32 count
                                 then that many u64 code addresses (the faulting
                                 instruction, then the callers' return addresses,
                                 innermost first; at most IHP_MAX_CRASH_FRAMES), bytes
                                 module map: lines "start-end perms offset dev inode
                                 path" in hex as in /proc/PID/maps, UTF-8 */
    IHP_MSG_PICTURE = 13,     /* since version 2: u32 width, u32 height, u32 first row,
                                 u32 row count, u32 byte count, then the bytes: that many
                                 rows of width 32-bit pixels, bytes B, G, R, A (A 255:
                                 opaque), top row first. A picture that does not fit one
                                 frame comes in several, in row order, each with the same
                                 width and height; it is whole once its last row came. */
    IHP_MSG_NO_PICTURE = 14,  /* since version 2: u32 why (IHP_NO_PICTURE_...), text detail */
    IHP_MSG_THREADS_LEFT = 15, /* since version 4: u32 threads the library started that still
                                  ran when the host stopped waiting for them after the
                                  release; sent just before UNLOADED, only when not 0 */
    IHP_MSG_STEP_RESULT = 16, /* since version 5: u32 step index (from 0), u32 outcome
                                 (IHP_STEP_...), u32 1 when the step's picture follows
                                 (a screenshot: PICTURE frames, next), text detail */
    IHP_MSG_RECORDED_STEP = 17, /* since version 6: text step, in the syntax of
                                 runner/window/ItemStep.h: what the person did in a
                                 window shown with IHP_ANSWER_RECORD, in order, all
                                 before RETURNED */

    /* parent -> host */
    IHP_MSG_LOAD = 20,        /* text library path, in the host's own path syntax */
    IHP_MSG_CALL = 21,        /* u16 call, then its arguments:
                                 PrepareStartT: nine i32 in TMyStartRecord order;
                                 PrepareAndShowModal: i32 ID, i32 MyTestType, text Text,
                                   text TestImageFN, text TestSoundFN, text TestMovieFN,
                                   i32 AnswersType, i32 WeightTest, i32 SecondsTO,
                                   text MyScript, i32 iidw1, i32 iidw2,
                                   u32 answer (IHP_ANSWER_...), u32 answer after ms,
                                   u64 parent window id (0: none);
                                 every other call: nothing */
    IHP_MSG_QUERY = 22,       /* no fields */
    IHP_MSG_UNLOAD = 23,      /* no fields */
    IHP_MSG_QUIT = 24,        /* no fields */
    IHP_MSG_TAKE_PICTURE = 25, /* since version 2: u32 after ms. No reply of its own: the
                                 next PrepareAndShowModal sends the item window's picture
                                 (PICTURE frames) this long after the window was shown,
                                 before a scripted answer is given, or NO_PICTURE.
                                 Since version 3, IHP_PICTURE_AT_END asks for the
                                 window as it ended; a parent may send both before
                                 one call, and the host answers the timed one first. */
    IHP_MSG_STEPS = 26,       /* since version 5: texts steps, in the syntax of
                                 runner/window/ItemStep.h. No reply of its own: the next
                                 PrepareAndShowModal runs them on its window in place of
                                 the scripted answer and sends a STEP_RESULT for each,
                                 in order; a window still open after the last one is
                                 closed (ANSWER with IHP_ANSWER_STEPS). */
    IHP_MSG_SHOW_STEPS = 27   /* since version 6: u32 pause ms. No reply of its own: sent
                                 just before STEPS, it makes the host pause this long
                                 before each step, the control it acts on marked, so
                                 that a person can follow the steps on the display. */
};

/* The calls a host makes. The ten entry points keep the numbering below
 * on the wire; LOAD and UNLOAD name the library's own code that runs when
 * it is loaded or released (constructors, destructors, DllMain). */
enum {
    IHP_CALL_NONE = 0,
    IHP_CALL_PrepareStartT = 1,
    IHP_CALL_PrepareAndShowModal = 2,
    IHP_CALL_DestroyMyDLGForm = 3,
    IHP_CALL_GetMyQuestion = 4,
    IHP_CALL_GetMyScriptForReturn = 5,
    IHP_CALL_GetMyReturnIntValue1 = 6,
    IHP_CALL_GetMyReturnIntValue2 = 7,
    IHP_CALL_GetMyEntAnswer = 8,
    IHP_CALL_GetMyCorrectAnswer = 9,
    IHP_CALL_GetMyResult = 10,
    IHP_CALL_LOAD = 11,
    IHP_CALL_UNLOAD = 12,
    /* since version 4: no call; the library was released and threads it
     * started still ran, which the host waits for briefly */
    IHP_CALL_RELEASED = 13
};

/* The state of a text field. */
enum {
    IHP_TEXT_NONE = 0,         /* no text belongs here (an integer call) */
    IHP_TEXT_OK = 1,           /* zero-terminated within IHP_MAX_TEXT_UNITS */
    IHP_TEXT_NULL = 2,         /* the module returned a null pointer */
    IHP_TEXT_UNTERMINATED = 3, /* no terminator within IHP_MAX_TEXT_UNITS; the
                                  units carried are the first IHP_MAX_TEXT_UNITS */
    IHP_TEXT_ON_STACK = 4,     /* the pointer lies in the calling thread's stack,
                                  so the text died with the call; the units are
                                  what was read at once */
    IHP_TEXT_CHANGED = 5       /* read again after the host reused its stack and
                                  heap, or after the module's other getters ran
                                  (so that a heap of its own reuses its blocks),
                                  the text was another: the units are the first
                                  read, a 0 unit, then the later read */
};

/* What became of LOAD. */
enum {
    IHP_LOAD_OK = 0,
    IHP_LOAD_NO_FILE = 1,          /* nothing at the path */
    IHP_LOAD_FAILED = 2,           /* the loader refused it; the reason says why */
    IHP_LOAD_MISSING_ENTRY = 3     /* loaded, but names are missing or are no code;
                                      the library was released again */
};

/* The scripted answer to an item window. */
enum {
    IHP_ANSWER_PERSON = 0,     /* nothing scripted: a person answers */
    IHP_ANSWER_OK = 1,         /* press BBOk / "Готово", else Enter */
    IHP_ANSWER_DONT_KNOW = 2,  /* press BBCancel / "Не знаю", else Escape */
    IHP_ANSWER_LEAVE = 3,      /* press BBOut / "Выйти из теста" */
    IHP_ANSWER_CLOSE = 4,      /* close the window as its frame's button does */
    IHP_ANSWER_WAIT = 5,       /* do nothing: a time limit ends the window */
    IHP_ANSWER_STEPS = 6,      /* since version 5, in ANSWER only: the steps left the
                                  window open (or one failed), so it was closed */
    IHP_ANSWER_RECORD = 7      /* since version 6: a person answers, and the host sends
                                  what they do (RECORDED_STEP); never an ANSWER */
};

/* What became of a scripted answer. */
enum {
    IHP_ANSWERED_PRESSED = 0,      /* the button was found and pressed */
    IHP_ANSWERED_KEY = 1,          /* no such button: the key was sent */
    IHP_ANSWERED_CLOSED = 2,       /* the window was closed through its frame */
    IHP_ANSWERED_REFUSED = 3,      /* the button is there but disabled; the host
                                      then closes the window so the call returns */
    IHP_ANSWERED_NO_WINDOW = 4     /* no item window appeared to answer */
};

/* What became of one step (STEP_RESULT). */
enum {
    IHP_STEP_DONE = 0,        /* done; a wait found what it waited for */
    IHP_STEP_FAILED = 1,      /* its control is missing, ambiguous, disabled or of
                                 another kind, or the text does not parse: the detail
                                 says what and what was there instead */
    IHP_STEP_TIMED_OUT = 2,   /* a wait ran out of its time */
    IHP_STEP_WINDOW_GONE = 3, /* the window had ended before the step */
    IHP_STEP_NO_WINDOW = 4,   /* the call showed no item window */
    IHP_STEP_NOT_RUN = 5      /* an earlier step did not succeed */
};

/* Buttons found on the item window (WINDOW_SHOWN). */
enum {
    IHP_BUTTON_OK = 1u << 0,
    IHP_BUTTON_DONT_KNOW = 1u << 1,
    IHP_BUTTON_LEAVE = 1u << 2,
    IHP_BUTTON_LEAVE_ENABLED = 1u << 3
};

/* Why a picture asked for was not taken (NO_PICTURE). */
enum {
    IHP_NO_PICTURE_NO_WINDOW = 0,   /* no item window appeared */
    IHP_NO_PICTURE_WINDOW_GONE = 1, /* the window ended before the picture's time */
    IHP_NO_PICTURE_FAILED = 2,      /* the window could not be captured; the detail says why */
    IHP_NO_PICTURE_OLD_HOST = 3     /* never sent: a parent's word for a host of version 1 */
};

/* Exit statuses of a host. */
enum {
    IHP_EXIT_OK = 0,
    IHP_EXIT_USAGE = 64,           /* bad command line */
    IHP_EXIT_PROTOCOL_ERROR = 65,  /* a malformed frame or the pipe broke */
    IHP_EXIT_FAULT = 66            /* after a FAULT frame */
};

#endif
