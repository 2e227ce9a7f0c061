// Whether this translation unit is built with a sanitizer that changes what the code may do:
// OVRA_ADDRESS_SANITIZER (AddressSanitizer) and OVRA_THREAD_SANITIZER (ThreadSanitizer) are
// defined to 1 when it is. GCC announces them with __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, Clang only through __has_feature.
//
//   #if defined(OVRA_ADDRESS_SANITIZER)
//       GTEST_SKIP() << "the address sanitizer aborts on impossible allocations";
//   #endif
#pragma once

#include "base/process/program_exit_step.h"

#if defined(__SANITIZE_ADDRESS__)
#define OVRA_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define OVRA_THREAD_SANITIZER 1
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(OVRA_ADDRESS_SANITIZER)
#define OVRA_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer) && !defined(OVRA_THREAD_SANITIZER)
#define OVRA_THREAD_SANITIZER 1
#endif
#endif

// OVRA_NOT_INSTRUMENTED marks a function the sanitizers leave alone: neither its memory
// accesses nor its entry and exit call into their runtime, whose locks may be held for good
// where the function runs (a child copied from a threaded process without fork hooks). Its
// calls to intercepted library functions still reach the runtime. Clang's no_sanitize keeps
// the thread sanitizer's entry and exit records, hence its stronger attribute.
#if defined(__clang__) && defined(__has_attribute)
#if __has_attribute(disable_sanitizer_instrumentation)
#define OVRA_NOT_INSTRUMENTED \
    __attribute__((disable_sanitizer_instrumentation, no_sanitize("address", "thread")))
#endif
#endif
#if !defined(OVRA_NOT_INSTRUMENTED)
#define OVRA_NOT_INSTRUMENTED __attribute__((no_sanitize("address", "thread")))
#endif
