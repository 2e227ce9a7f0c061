// Whether this translation unit is built with a sanitizer that changes what the code may do:
// OVRA_ADDRESS_SANITIZER (AddressSanitizer) and OVRA_THREAD_SANITIZER (ThreadSanitizer) are
// defined to 1 when it is. GCC announces them with __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, Clang only through __has_feature.
//
//   #if defined(OVRA_ADDRESS_SANITIZER)
//       GTEST_SKIP() << "the address sanitizer aborts on impossible allocations";
//   #endif
#pragma once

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
