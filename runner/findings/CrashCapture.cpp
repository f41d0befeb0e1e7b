#include "CrashCapture.h"

#include "item_host_protocol.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kAltStackBytes = 256 * 1024;
constexpr std::size_t kMapBytes = 1024 * 1024;

int protocolOut = -1;
std::atomic<std::uint16_t> currentCall{IHP_CALL_NONE};
std::atomic_flag reporting = ATOMIC_FLAG_INIT;

// Who has the protocol's output, and which thread writes a frame.
enum OutputOwner : int { OutputFree, OutputHostFrame, OutputCrashReport };
std::atomic<int> outputOwner{OutputFree};
std::atomic<pid_t> frameWriter{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "used by the signal handler");
// How long a crash report waits for a frame being written: long enough for
// the parent to read a frame of the largest size, short of a hang.
constexpr int kFrameWaitSteps = 3000;
constexpr long kFrameWaitStepNs = 1000 * 1000;

// libunwind's local unwinder, loaded privately: linked in, its _Unwind_*
// functions would take C++ exception handling over from the compiler's
// runtime for the host and every module it loads.
using InitLocal2 = int (*)(unw_cursor_t *, unw_context_t *, int);
using Step = int (*)(unw_cursor_t *);
using GetReg = int (*)(unw_cursor_t *, unw_regnum_t, unw_word_t *);
InitLocal2 unwindInit = nullptr;
Step unwindStep = nullptr;
GetReg unwindGetReg = nullptr;

// Built here, not on the crashed thread's stack.
unsigned char frameBytes[64 + 8 * IHP_MAX_CRASH_FRAMES + kMapBytes];
// The stack the handler runs on, should the module's own have overflowed.
alignas(16) unsigned char alternateStack[kAltStackBytes];

void loadUnwinder()
{
    void *library = dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    unwindInit = reinterpret_cast<InitLocal2>(dlsym(library, "_ULx86_64_init_local2"));
    unwindStep = reinterpret_cast<Step>(dlsym(library, "_ULx86_64_step"));
    unwindGetReg = reinterpret_cast<GetReg>(dlsym(library, "_ULx86_64_get_reg"));
    if (!unwindInit || !unwindStep || !unwindGetReg) {
        unwindInit = nullptr;
        return;
    }
    // The first unwind sets libunwind up; done here, not in a handler.
    ucontext_t context;
    if (getcontext(&context) == 0) {
        unw_cursor_t cursor;
        if (unwindInit(&cursor, &context, 0) == 0)
            unwindStep(&cursor);
    }
}

std::uint64_t instructionPointer(const void *context)
{
#if defined(__x86_64__)
    return std::uint64_t(static_cast<const ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return std::uint64_t(static_cast<const ucontext_t *>(context)->uc_mcontext.gregs[REG_EIP]);
#else
    (void)context;
    return 0;
#endif
}

// The faulting instruction, then the callers' return addresses.
std::size_t captureStack(void *context, std::uint64_t *addresses)
{
    std::size_t count = 0;
    const std::uint64_t faulting = instructionPointer(context);
    if (faulting)
        addresses[count++] = faulting;
#if defined(__x86_64__)
    unw_cursor_t cursor;
    if (!unwindInit || unwindInit(&cursor, static_cast<unw_context_t *>(context), UNW_INIT_SIGNAL_FRAME) != 0)
        return count;
    bool first = true;
    do {
        unw_word_t ip = 0;
        if (unwindGetReg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0)
            break;
        if (!(first && ip == faulting))
            addresses[count++] = ip;
        first = false;
    } while (count < IHP_MAX_CRASH_FRAMES && unwindStep(&cursor) > 0);
#endif
    return count;
}

std::size_t readModuleMap(unsigned char *into, std::size_t room)
{
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t size = 0;
    while (size < room) {
        const ssize_t got = read(fd, into + size, room - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += std::size_t(got);
    }
    close(fd);
    return size;
}

struct Encoder {
    unsigned char *at;
    void bytes(const void *data, std::size_t size)
    {
        std::memcpy(at, data, size);
        at += size;
    }
    // The host's own byte order is the protocol's: little-endian.
    void u16(std::uint16_t value) { bytes(&value, sizeof value); }
    void u32(std::uint32_t value) { bytes(&value, sizeof value); }
    void u64(std::uint64_t value) { bytes(&value, sizeof value); }
};

void writeAll(const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(protocolOut, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= std::size_t(written);
    }
}

void sendCrash(int signal, const siginfo_t *info, void *context, std::uint16_t call)
{
    std::uint64_t addresses[IHP_MAX_CRASH_FRAMES];
    const std::size_t count = captureStack(context, addresses);
    // Kernel-sent faults carry the address; abort() and kill() do not.
    const bool addressKnown = info && info->si_code > 0 && signal != SIGABRT && signal != SIGTRAP;

    Encoder e{frameBytes + 4};
    e.u16(IHP_MSG_CRASH);
    e.u16(call);
    e.u32(std::uint32_t(signal));
    e.u32(info ? std::uint32_t(info->si_code) : 0);
    e.u32(addressKnown ? 1 : 0);
    e.u64(addressKnown ? std::uint64_t(reinterpret_cast<std::uintptr_t>(info->si_addr)) : 0);
    e.u32(std::uint32_t(count));
    for (std::size_t i = 0; i < count; ++i)
        e.u64(addresses[i]);
    unsigned char *mapSizeAt = e.at;
    e.at += 4;
    const auto mapSize = std::uint32_t(readModuleMap(e.at, std::size_t(frameBytes + sizeof frameBytes - e.at)));
    std::memcpy(mapSizeAt, &mapSize, sizeof mapSize);
    e.at += mapSize;
    const std::uint32_t length = std::uint32_t(e.at - frameBytes - 4);
    std::memcpy(frameBytes, &length, sizeof length);
    writeAll(frameBytes, std::size_t(e.at - frameBytes));
}

// Takes the output for the report once no frame is being written; false
// when the frame does not end in time, or this thread itself was writing it.
bool takeOutputForReport()
{
    const auto self = pid_t(syscall(SYS_gettid));
    for (int step = 0;; ++step) {
        int expected = OutputFree;
        if (outputOwner.compare_exchange_strong(expected, OutputCrashReport))
            return true;
        if (frameWriter.load() == self || step == kFrameWaitSteps)
            return false;
        struct timespec pause = {0, kFrameWaitStepNs};
        nanosleep(&pause, nullptr);
    }
}

void onCrash(int signal, siginfo_t *info, void *context)
{
    // One report, from the first thread that crashed, and none into a
    // frame the host is writing.
    // The call as it was at the crash, not once a frame has been waited for.
    const std::uint16_t call = currentCall.load();
    if (!reporting.test_and_set() && takeOutputForReport())
        sendCrash(signal, info, context, call);
    // SA_RESETHAND has put the default action back: the signal, raised
    // again or met again when the instruction reruns, ends the host.
    raise(signal);
}

// Whether each new thread gets a signal stack of its own: set once the
// handlers are in place.
std::atomic<bool> threadsGetSignalStacks{false};

} // namespace

#ifdef ITEMBENCH_THREAD_SIGNAL_STACKS
namespace {

// A thread's own signal stack, given back when the thread ends.
struct ThreadSignalStack {
    void *memory = MAP_FAILED;
    ThreadSignalStack()
    {
        memory = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kAltStackBytes;
        sigaltstack(&stack, nullptr);
    }
    ~ThreadSignalStack()
    {
        if (memory == MAP_FAILED)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, kAltStackBytes);
    }
    ThreadSignalStack(const ThreadSignalStack &) = delete;
    ThreadSignalStack &operator=(const ThreadSignalStack &) = delete;
};

struct ThreadStart {
    void *(*routine)(void *);
    void *argument;
};

void *startWithSignalStack(void *started)
{
    const ThreadStart start = *static_cast<ThreadStart *>(started);
    delete static_cast<ThreadStart *>(started);
    static thread_local ThreadSignalStack stack;
    (void)stack;
    return start.routine(start.argument);
}

} // namespace

// Without a signal stack of its own, a thread that overflows its stack
// cannot run the handler: the signal ends the host unreported. The host's
// executable exports this, so that the threads a module starts (and every
// library's) start here and get one, once the handlers are in place. The
// sanitizers' runtimes start every thread themselves, with a signal stack.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*routine)(void *),
                              void *argument) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!threadsGetSignalStacks.load())
        return create(thread, attributes, routine, argument);
    auto *start = new (std::nothrow) ThreadStart{routine, argument};
    if (!start)
        return create(thread, attributes, routine, argument);
    const int result = create(thread, attributes, startWithSignalStack, start);
    if (result != 0)
        delete start;
    return result;
}
#endif

void installCrashCapture(int out)
{
    protocolOut = out;
    loadUnwinder();
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    threadsGetSignalStacks.store(true);
}

void setCrashCaptureCall(std::uint16_t call)
{
    currentCall.store(call);
}

void beginProtocolWrite()
{
    int expected = OutputFree;
    while (!outputOwner.compare_exchange_weak(expected, OutputHostFrame)) {
        // A crash report has the output: the process ends once it is sent.
        if (expected == OutputCrashReport) {
            for (;;)
                pause();
        }
        expected = OutputFree;
    }
    frameWriter.store(pid_t(syscall(SYS_gettid)));
}

void endProtocolWrite()
{
    frameWriter.store(0);
    outputOwner.store(OutputFree);
}
