/*
 * Builds outgoing protocol frames in memory, writes them whole to one output handle, and decodes
 * received ones with bounds checks. A frame starts with four length bytes and a type, fields are
 * appended through put and reserve, and frame_send fills in the length. Failure is sticky on both
 * sides: once a Frame or Reader has failed, later field calls do nothing useful but stay harmless,
 * so callers can check once at the end. wire_init must run before the first frame_send, which uses
 * the shared handle and lock.
 */
#include "wire.h"

#include "item_host_protocol.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HANDLE output;
static CRITICAL_SECTION outputLock;

void wire_init(void *outputHandle)
{
    output = (HANDLE)outputHandle;
    InitializeCriticalSection(&outputLock);
}

static void reserve(Frame *frame, size_t more)
{
    if (frame->failed)
        return;
    /* The extra 4 is the length prefix, so the limit applies to the bytes that the prefix counts. */
    if (frame->size + more > (size_t)IHP_MAX_FRAME_BYTES + 4u) {
        frame->failed = 1;
        return;
    }
    if (frame->size + more <= frame->capacity)
        return;
    if (frame->fixed) {
        frame->failed = 1;
        return;
    }
    size_t capacity = frame->capacity ? frame->capacity : 256;
    /* Doubles until the request fits: 250 bytes used plus 300 more takes 256 to 512 to 1024. */
    while (capacity < frame->size + more)
        capacity *= 2;
    unsigned char *grown = realloc(frame->bytes, capacity);
    if (!grown) {
        frame->failed = 1;
        return;
    }
    frame->bytes = grown;
    frame->capacity = capacity;
}

/* Writes the low bytes of value, least significant first: 0x1234 in 2 bytes becomes 34 12. take
   reverses this. */
static void put(Frame *frame, uint64_t value, size_t bytes)
{
    reserve(frame, bytes);
    if (frame->failed)
        return;
    for (size_t i = 0; i < bytes; ++i)
        frame->bytes[frame->size++] = (unsigned char)(value >> (8 * i));
}

void frame_begin(Frame *frame, uint16_t type)
{
    memset(frame, 0, sizeof *frame);
    frame->type = type;
    /* Holds the place of the length, which is known only in frame_send. */
    put(frame, 0, 4);
    put(frame, type, 2);
}

void frame_begin_in(Frame *frame, uint16_t type, unsigned char *buffer, size_t capacity)
{
    memset(frame, 0, sizeof *frame);
    frame->type = type;
    frame->bytes = buffer;
    frame->capacity = capacity;
    frame->fixed = 1;
    put(frame, 0, 4);
    put(frame, type, 2);
}

void frame_u16(Frame *frame, uint16_t value) { put(frame, value, 2); }
void frame_u32(Frame *frame, uint32_t value) { put(frame, value, 4); }
void frame_i32(Frame *frame, int32_t value) { put(frame, (uint32_t)value, 4); }
void frame_u64(Frame *frame, uint64_t value) { put(frame, value, 8); }

void frame_text(Frame *frame, uint32_t state, const wchar_t *units, size_t count)
{
    put(frame, state, 4);
    put(frame, (uint32_t)count, 4);
    /* Making room for all units at once means an oversized text fails before any unit is written. */
    reserve(frame, count * 2);
    for (size_t i = 0; i < count && !frame->failed; ++i)
        put(frame, (uint16_t)units[i], 2);
}

void frame_ascii(Frame *frame, const char *text)
{
    const size_t count = strlen(text);
    put(frame, IHP_TEXT_OK, 4);
    put(frame, (uint32_t)count, 4);
    for (size_t i = 0; i < count; ++i)
        put(frame, (unsigned char)text[i], 2);
}

void frame_bytes(Frame *frame, const void *bytes, size_t count)
{
    put(frame, (uint32_t)count, 4);
    reserve(frame, count);
    if (frame->failed)
        return;
    memcpy(frame->bytes + frame->size, bytes, count);
    frame->size += count;
}

int frame_send(Frame *frame)
{
    if (frame->failed && frame->fixed) {
        /* A report that did not fit its buffer: the caller goes on. */
        memset(frame, 0, sizeof *frame);
        return 0;
    }
    if (frame->failed) {
        /* The parent waits for this reply: it learns why none comes. */
        const unsigned type = frame->type;
        free(frame->bytes);
        memset(frame, 0, sizeof *frame);
        /* Ends the recursion: an ERROR frame that itself fails goes straight to the exit. */
        if (type != IHP_MSG_ERROR) {
            char what[96];
            snprintf(what, sizeof what, "reply %u could not be built (larger than a frame, or out of memory)", type);
            Frame error;
            frame_begin(&error, IHP_MSG_ERROR);
            frame_ascii(&error, what);
            frame_send(&error);
        }
        ExitProcess(IHP_EXIT_PROTOCOL_ERROR);
    }
    int sent = 0;
    if (!frame->failed) {
        /* The prefix does not count itself: a frame with one u32 field is 4 + 2 + 4 = 10 bytes and
           carries length 6. */
        const uint32_t length = (uint32_t)(frame->size - 4);
        for (int i = 0; i < 4; ++i)
            frame->bytes[i] = (unsigned char)(length >> (8 * i));
        /* Held until the last byte is out, since a frame may need several writes and another
           thread's frame must not land between them. */
        EnterCriticalSection(&outputLock);
        size_t done = 0;
        sent = 1;
        while (done < frame->size) {
            DWORD written = 0;
            if (!WriteFile(output, frame->bytes + done, (DWORD)(frame->size - done), &written, NULL)
                || written == 0) {
                sent = 0;
                break;
            }
            done += written;
        }
        LeaveCriticalSection(&outputLock);
    }
    if (!frame->fixed)
        free(frame->bytes);
    memset(frame, 0, sizeof *frame);
    return sent;
}

static uint64_t take(Reader *reader, size_t bytes)
{
    if (reader->failed || reader->left < bytes) {
        reader->failed = 1;
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= (uint64_t)reader->at[i] << (8 * i);
    reader->at += bytes;
    reader->left -= bytes;
    return value;
}

uint16_t read_u16(Reader *reader) { return (uint16_t)take(reader, 2); }
uint32_t read_u32(Reader *reader) { return (uint32_t)take(reader, 4); }
int32_t read_i32(Reader *reader) { return (int32_t)(uint32_t)take(reader, 4); }
uint64_t read_u64(Reader *reader) { return take(reader, 8); }

wchar_t *read_text(Reader *reader, int *isNull)
{
    *isNull = 0;
    const uint32_t state = read_u32(reader);
    const uint32_t count = read_u32(reader);
    /* Checked before allocating, so count is bounded by the bytes received; dividing left avoids
       overflow in count * 2. With 7 bytes left, 3 units pass and 4 fail. */
    if (reader->failed || count > reader->left / 2
        || (state != IHP_TEXT_OK && state != IHP_TEXT_NULL && state != IHP_TEXT_UNTERMINATED)) {
        reader->failed = 1;
        return NULL;
    }
    wchar_t *text = malloc(((size_t)count + 1) * sizeof(wchar_t));
    if (!text) {
        reader->failed = 1;
        return NULL;
    }
    for (uint32_t i = 0; i < count; ++i)
        text[i] = (wchar_t)read_u16(reader);
    text[count] = 0;
    /* Tested only after the units are consumed, so the reader already stands at the next field. */
    if (state == IHP_TEXT_NULL) {
        free(text);
        *isNull = 1;
        return NULL;
    }
    return text;
}
