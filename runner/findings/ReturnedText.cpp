#include "ReturnedText.h"

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#define ITEMBENCH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ITEMBENCH_ASAN 1
#endif
#endif
#ifdef ITEMBENCH_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kUnits = IHP_MAX_TEXT_UNITS;
// What fills reused memory; a text made of it is plainly not the module's.
constexpr unsigned char kFill = 0xA5;
// Deeper than any getter's frame, below the caller's.
constexpr std::size_t kStackBytes = 64 * 1024;
// Every small size class of the allocator, several blocks each, and some
// large blocks: a freed block of the module's is handed out again.
constexpr std::size_t kSmallStep = 16;
constexpr std::size_t kSmallLargest = 1024;
constexpr int kSmallBlocksPerSize = 8;
constexpr std::size_t kLargeSizes[] = {2048, 4096, 8192, 16384, 32768, 65536};
constexpr int kLargeBlocksPerSize = 4;

// The readings, kept apart from the heap so that reading allocates nothing.
struct Reading {
    ItemChar16 units[kUnits];
    std::size_t length = 0;
    bool terminated = false;
};
Reading readings[3];

// The text may lie in memory the module has freed or in a frame that is
// gone: reading it is the point, so the address sanitizer is not to stop it.
__attribute__((no_sanitize("address"))) void read(const ItemChar16 *text, Reading &reading)
{
    std::size_t length = 0;
    while (length < kUnits && text[length]) {
        reading.units[length] = text[length];
        ++length;
    }
    reading.length = length;
    reading.terminated = length < kUnits || !text[length];
}

#ifdef ITEMBENCH_ASAN
// Whether the address sanitizer's shadow marks the address as part of a
// frame that has returned. Reading the shadow itself must not be checked.
__attribute__((no_sanitize("address"))) bool inReturnedSanitizerFrame(const void *pointer)
{
    constexpr unsigned char kStackAfterReturn = 0xf5;
    std::size_t scale = 0;
    std::size_t offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    const auto shadow = (reinterpret_cast<std::uintptr_t>(pointer) >> scale) + offset;
    return *reinterpret_cast<const unsigned char *>(shadow) == kStackAfterReturn;
}
#endif

struct StackBounds {
    bool known = false;
    std::uintptr_t lowest = 0;
    std::size_t size = 0;
};

// The calling thread's stack, asked once per thread: for the main thread
// the C library reads the process's memory map to tell, which takes most
// of a millisecond in a host with its toolkit loaded, for every text.
const StackBounds &callingThreadStack()
{
    thread_local const StackBounds bounds = [] {
        StackBounds stack;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return stack;
        void *lowest = nullptr;
        stack.known = pthread_attr_getstack(&attributes, &lowest, &stack.size) == 0;
        stack.lowest = reinterpret_cast<std::uintptr_t>(lowest);
        pthread_attr_destroy(&attributes);
        return stack;
    }();
    return bounds;
}

bool onCallingThreadStack(const void *pointer)
{
#ifdef ITEMBENCH_ASAN
    // An instrumented module keeps its locals in the address sanitizer's
    // frames beside the thread's stack.
    if (inReturnedSanitizerFrame(pointer))
        return true;
#endif
    const StackBounds &stack = callingThreadStack();
    const auto at = reinterpret_cast<std::uintptr_t>(pointer);
    return stack.known && at >= stack.lowest && at - stack.lowest < stack.size;
}

__attribute__((noinline)) void overwriteStack()
{
    unsigned char area[kStackBytes];
    std::memset(area, kFill, sizeof area);
    // Keeps the writes: the area is seen as used.
    asm volatile("" : : "r"(area) : "memory");
}

// Blocks taken from the heap, in static storage so that keeping them takes
// no block itself.
std::array<void *, kSmallBlocksPerSize * (kSmallLargest / kSmallStep) + std::size(kLargeSizes) * kLargeBlocksPerSize>
    heapBlocks;

void takeHeapBlocks()
{
    std::size_t taken = 0;
    auto take = [&](std::size_t size) {
        void *block = std::malloc(size);
        if (block) {
            std::memset(block, kFill, size);
            // A zero unit at the end, so that a text read there ends within it.
            std::memset(static_cast<unsigned char *>(block) + size - 2, 0, 2);
        }
        heapBlocks[taken++] = block;
    };
    for (std::size_t size = kSmallStep; size <= kSmallLargest; size += kSmallStep) {
        for (int i = 0; i < kSmallBlocksPerSize; ++i)
            take(size);
    }
    for (std::size_t size : kLargeSizes) {
        for (int i = 0; i < kLargeBlocksPerSize; ++i)
            take(size);
    }
}

void giveHeapBlocksBack()
{
    for (void *&block : heapBlocks) {
        std::free(block);
        block = nullptr;
    }
}

QString textOf(const Reading &reading)
{
    return QString(reinterpret_cast<const QChar *>(reading.units), qsizetype(reading.length));
}

bool sameReading(const Reading &first, const Reading &later)
{
    return later.length == first.length && later.terminated == first.terminated
           && std::memcmp(first.units, later.units, first.length * sizeof(ItemChar16)) == 0;
}

} // namespace

HostText readReturnedText(const ItemChar16 *text, const std::function<void()> &otherCalls)
{
    HostText result;
    if (!text) {
        result.state = IHP_TEXT_NULL;
        return result;
    }
    Reading &first = readings[0];
    Reading &second = readings[1];
    read(text, first);
    if (onCallingThreadStack(text)) {
        result.state = IHP_TEXT_ON_STACK;
        result.text = textOf(first);
        return result;
    }
    overwriteStack();
    takeHeapBlocks();
    read(text, second);
    giveHeapBlocksBack();

    result.text = textOf(first);
    if (!sameReading(first, second)) {
        result.state = IHP_TEXT_CHANGED;
        result.later = textOf(second);
        return result;
    }
    if (otherCalls) {
        Reading &third = readings[2];
        otherCalls();
        read(text, third);
        if (!sameReading(first, third)) {
            result.state = IHP_TEXT_CHANGED;
            result.later = textOf(third);
            return result;
        }
    }
    result.state = first.terminated ? IHP_TEXT_OK : IHP_TEXT_UNTERMINATED;
    return result;
}
