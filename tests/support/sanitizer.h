// Whether this test program runs under a sanitizer: its shadow memory and
// quarantine make limits on a process's memory meaningless there.
#ifndef QUILLON_TEST_SUPPORT_SANITIZER_H
#define QUILLON_TEST_SUPPORT_SANITIZER_H

namespace qt {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool under_sanitizer = true;
#else
constexpr bool under_sanitizer = false;
#endif
#else
constexpr bool under_sanitizer = false;
#endif

}  // namespace qt

#endif
