/*
 * Tells whether a returned text is still alive by reading it, disturbing the memory it may lie in,
 * and reading it again. read_returned_text drives the order: a pointer into the thread's stack is
 * settled after one reading, otherwise the stack and heap are refilled between two readings, and a
 * third may follow. The buffers readings and blocks are static, so two threads must not be in here
 * together.
 */
#include "returned_text.h"

#include "item_host_protocol.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#define FILL 0xA5
#define STACK_BYTES (64 * 1024)
#define SMALL_STEP 16
#define SMALL_LARGEST 1024
#define SMALL_BLOCKS_PER_SIZE 8
#define LARGE_BLOCKS_PER_SIZE 4
/* 8 blocks for each of 64 small sizes and 4 for each of 6 large ones make 536; blocks holds twice
   that, one set per heap. */
#define BLOCKS (SMALL_BLOCKS_PER_SIZE * (SMALL_LARGEST / SMALL_STEP) + 6 * LARGE_BLOCKS_PER_SIZE)

static const size_t largeSizes[6] = {2048, 4096, 8192, 16384, 32768, 65536};

/* Both readings side by side, with room for the 0 unit between them; kept
 * out of the heap so that reading allocates nothing. */
static wchar_t readings[2 * IHP_MAX_TEXT_UNITS + 1];
static void *blocks[2 * BLOCKS];

/* Copies no 0 unit. When the limit is reached, one more unit of text is looked at, to tell a text
   that ends exactly there from one that runs on. */
static size_t readUnits(const ItemChar16 *text, wchar_t *to, int *terminated)
{
    size_t length = 0;
    while (length < IHP_MAX_TEXT_UNITS && text[length]) {
        to[length] = (wchar_t)text[length];
        ++length;
    }
    *terminated = length < IHP_MAX_TEXT_UNITS || !text[length];
    return length;
}

/* The whole reservation of this thread's stack, guard pages included: from
 * its allocation's base up to the end of the committed pages this frame
 * lies in. */
static int onCallingThreadStack(const void *pointer)
{
    volatile char here = 0;
    MEMORY_BASIC_INFORMATION region;
    memset(&region, 0, sizeof region);
    if (!VirtualQuery((const void *)&here, &region, sizeof region))
        return 0;
    const char *lowest = (const char *)region.AllocationBase;
    const char *highest = (const char *)region.BaseAddress + region.RegionSize;
    return (const char *)pointer >= lowest && (const char *)pointer < highest;
}

/* Kept out of line so that the area gets a frame of its own below the caller's; the empty
   assembler statement makes the compiler keep the fill. */
static __attribute__((noinline)) void overwriteStack(void)
{
    unsigned char area[STACK_BYTES];
    memset(area, FILL, sizeof area);
    __asm__ volatile("" : : "r"(area) : "memory");
}

static void *filled(void *block, size_t size)
{
    if (block) {
        memset(block, FILL, size);
        /* The last unit is 0, so a reading that runs into the filling stops within the block. */
        memset((unsigned char *)block + size - 2, 0, 2);
    }
    return block;
}

/* The C runtime's heap and the process heap, every small size and some
 * large ones: a block the module freed is handed out again. */
static void takeHeapBlocks(void)
{
    size_t taken = 0;
    const HANDLE processHeap = GetProcessHeap();
    for (size_t size = SMALL_STEP; size <= SMALL_LARGEST; size += SMALL_STEP) {
        for (int i = 0; i < SMALL_BLOCKS_PER_SIZE; ++i) {
            blocks[taken++] = filled(malloc(size), size);
            blocks[taken++] = filled(HeapAlloc(processHeap, 0, size), size);
        }
    }
    for (size_t s = 0; s < 6; ++s) {
        for (int i = 0; i < LARGE_BLOCKS_PER_SIZE; ++i) {
            blocks[taken++] = filled(malloc(largeSizes[s]), largeSizes[s]);
            blocks[taken++] = filled(HeapAlloc(processHeap, 0, largeSizes[s]), largeSizes[s]);
        }
    }
}

static void giveHeapBlocksBack(void)
{
    const HANDLE processHeap = GetProcessHeap();
    /* Even slots came from malloc and odd ones from HeapAlloc, so each block goes back to its own
       heap. */
    for (size_t i = 0; i < 2 * BLOCKS; i += 2) {
        free(blocks[i]);
        if (blocks[i + 1])
            HeapFree(processHeap, 0, blocks[i + 1]);
        blocks[i] = blocks[i + 1] = NULL;
    }
}

static int sameReading(size_t first, int firstTerminated, const wchar_t *later, size_t second, int secondTerminated)
{
    return second == first && secondTerminated == firstTerminated
           && memcmp(readings, later, first * sizeof(wchar_t)) == 0;
}

ReturnedText read_returned_text(const ItemChar16 *text, void (*other_calls)(void *context), void *context)
{
    ReturnedText result = {IHP_TEXT_NULL, NULL, 0};
    if (!text)
        return result;
    int firstTerminated = 0;
    const size_t first = readUnits(text, readings, &firstTerminated);
    result.units = readings;
    result.count = first;
    if (onCallingThreadStack(text)) {
        result.state = IHP_TEXT_ON_STACK;
        return result;
    }
    overwriteStack();
    takeHeapBlocks();
    int secondTerminated = 0;
    wchar_t *later = readings + first + 1;
    const size_t second = readUnits(text, later, &secondTerminated);
    giveHeapBlocksBack();
    size_t third = second;
    int thirdTerminated = secondTerminated;
    /* The blocks are already given back, so the other calls can be handed them. A second reading
       that differs settles the answer and skips the third. */
    if (sameReading(first, firstTerminated, later, second, secondTerminated) && other_calls) {
        other_calls(context);
        third = readUnits(text, later, &thirdTerminated);
    }
    if (!sameReading(first, firstTerminated, later, third, thirdTerminated)) {
        /* With first = 3 and third = 5 the result is 3 units, a 0 and 5 units, so count is 9. */
        readings[first] = 0;
        result.state = IHP_TEXT_CHANGED;
        result.count = first + 1 + third;
        return result;
    }
    result.state = firstTerminated ? IHP_TEXT_OK : IHP_TEXT_UNTERMINATED;
    return result;
}
