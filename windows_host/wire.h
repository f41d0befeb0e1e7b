/*
 * wire.h - frames of the item host protocol, built and read with every
 * length checked (runner/protocol/item_host_protocol.h).
 */
#ifndef WINDOWS_HOST_WIRE_H
#define WINDOWS_HOST_WIRE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

/* A frame being built: the u32 length prefix is filled in by frame_send. */
typedef struct Frame {
    unsigned char *bytes;
    size_t size;
    size_t capacity;
    int failed; /* out of memory or past IHP_MAX_FRAME_BYTES */
    uint16_t type;
    int fixed; /* built in the caller's buffer: never grown, never freed */
} Frame;

void frame_begin(Frame *frame, uint16_t type);
/* The same in a buffer of the caller's, for code that must not touch the
 * heap (a crash report: the heap may be what broke); a frame that does not
 * fit fails. */
void frame_begin_in(Frame *frame, uint16_t type, unsigned char *buffer, size_t capacity);
void frame_u16(Frame *frame, uint16_t value);
void frame_u32(Frame *frame, uint32_t value);
void frame_i32(Frame *frame, int32_t value);
void frame_u64(Frame *frame, uint64_t value);
void frame_text(Frame *frame, uint32_t state, const wchar_t *units, size_t count);
void frame_ascii(Frame *frame, const char *text); /* IHP_TEXT_OK */
void frame_bytes(Frame *frame, const void *bytes, size_t count); /* u32 count, then the bytes */

/* Writes the frame to the protocol's output and frees it; safe from any
 * thread. Returns 0 when the pipe broke. A frame that could not be built
 * (too large, out of memory) is never silently dropped: an ERROR frame
 * says so and the host exits with IHP_EXIT_PROTOCOL_ERROR. */
int frame_send(Frame *frame);

/* Where frames go: the standard output as it was at start. */
void wire_init(void *outputHandle);

/* A received frame, read front to back. */
typedef struct Reader {
    const unsigned char *at;
    size_t left;
    int failed; /* a field ran past the end */
} Reader;

uint16_t read_u16(Reader *reader);
uint32_t read_u32(Reader *reader);
int32_t read_i32(Reader *reader);
uint64_t read_u64(Reader *reader);
/* A text as a zero-terminated copy (malloc), NULL for IHP_TEXT_NULL; *isNull
 * tells which. On a malformed field the reader fails and NULL is returned. */
wchar_t *read_text(Reader *reader, int *isNull);

#endif
