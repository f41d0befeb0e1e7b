#pragma once

// Whether this machine runs 32-bit x86 code natively. Some virtual machines
// (and kernels started with ia32_emulation=0) cannot, whatever is
// installed; there a 32-bit Windows module cannot run at all.

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <initializer_list>

inline bool machineRunsI386Code()
{
#if defined(__x86_64__)
    static const int answer = [] {
        const pid_t child = fork();
        if (child == 0) {
            // A fault here is the answer, not a crash of the test to report.
            for (const int fault : {SIGSEGV, SIGBUS, SIGILL})
                signal(fault, SIG_DFL);
            // Below 4 GiB: 32-bit code at the start of the page jumps back to
            // 64-bit code at +0x80, which exits with 42. Anything else dies.
            // The 32-bit code reads no memory: a 64-bit process's data
            // segment may be null, and in 32-bit code that is a fault.
            auto *page = static_cast<unsigned char *>(
                mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
            if (page == MAP_FAILED)
                _exit(1);
            const auto base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(page));
            const std::uint32_t back = base + 0x80;
            const std::uint16_t selector64 = 0x33;
            // jmp far 0x33:back
            page[0] = 0xEA;
            std::memcpy(page + 1, &back, 4);
            std::memcpy(page + 5, &selector64, 2);
            // mov edi, 42; mov eax, 60 (exit); syscall
            const unsigned char code64[] = {0xBF, 42, 0, 0, 0, 0xB8, 60, 0, 0, 0, 0x0F, 0x05};
            std::memcpy(page + 0x80, code64, sizeof code64);
            struct __attribute__((packed)) {
                std::uint32_t offset;
                std::uint16_t selector;
            } target{base, 0x23};
            asm volatile("ljmpl *%0" : : "m"(target) : "memory");
            _exit(2);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            return 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 42 ? 1 : 0;
    }();
    return answer == 1;
#else
    return false;
#endif
}

#include <QByteArray>
#include <QTest>

// With ITEMBENCH_TEST_WINDOWS_BITS=32 only the rows named "32-bit..." run:
// scripts/test-windows32-vm.sh runs them in an emulated machine where
// everything is slow, on behalf of a host that cannot run them itself.
#define SKIP_UNLESS_ROW_SIZE_CHOSEN()                                                              \
    do {                                                                                           \
        const QByteArray chosen = qgetenv("ITEMBENCH_TEST_WINDOWS_BITS");                          \
        const char *tag = QTest::currentDataTag();                                                 \
        if (!chosen.isEmpty() && !(tag && QByteArray(tag).startsWith(chosen + "-bit")))             \
            QSKIP((QByteArray("only the ") + chosen + "-bit rows run here").constData());         \
    } while (false)
