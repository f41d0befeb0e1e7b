#pragma once

// Whether this test was built under the address sanitizer, which keeps a
// freed block out of reuse, so that what a module left in freed memory
// stays as it was and only the sanitizer itself could tell it was freed.
#if defined(__SANITIZE_ADDRESS__)
#define ITEMBENCH_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ITEMBENCH_UNDER_ASAN 1
#endif
#endif

#ifdef ITEMBENCH_UNDER_ASAN
#define SKIP_FREED_MEMORY_UNDER_ASAN()                                                                                 \
    QSKIP("under the address sanitizer a freed block is not handed out again, so freed memory reads unchanged")
#else
#define SKIP_FREED_MEMORY_UNDER_ASAN() (void)0
#endif
