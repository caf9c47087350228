/*
 * Replaces malloc and its relatives with wrappers that bump one of two shared atomic counters and
 * pass the call on to glibc's __libc_ functions. A caller reads both counters through now(). In a
 * sanitizer build the wrappers are left out, so the counters stay at 0 and available() returns
 * false.
 */
#include "alloc/alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLON_ALLOC_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QUILLON_ALLOC_SANITIZED 1
#endif
#endif

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> releases{0};

}  // namespace

namespace alloc_count {

totals now() {
    // Two separate relaxed loads: while other threads allocate, the pair need not belong to one
    // moment.
    return {allocations.load(std::memory_order_relaxed), releases.load(std::memory_order_relaxed)};
}

#if defined(QUILLON_ALLOC_SANITIZED)

bool available() {
    return false;
}

#else

bool available() {
    return true;
}

#endif

}  // namespace alloc_count

#if !defined(QUILLON_ALLOC_SANITIZED)

namespace {

void count_allocation() {
    // Runs before the request is passed on, so a failed request counts too.
    allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// glibc's allocator under its own names. Defining malloc and the rest here
// makes the dynamic linker bind every library's calls (operator new of the
// C++ runtime included) to these functions.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) noexcept {
    count_allocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    count_allocation();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
    // Counts one allocation and no release, even if the block moves: malloc, realloc, free gives 2
    // allocations and 1 release.
    count_allocation();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    count_allocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    count_allocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    count_allocation();
    // A power of two shares no bit with the number below it; 24 & 23 is 16, so 24 is refused and
    // *result stays untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr && size != 0) {
        return ENOMEM;
    }
    *result = p;
    return 0;
}

void free(void* pointer) noexcept {
    if (pointer != nullptr) {
        releases.fetch_add(1, std::memory_order_relaxed);
    }
    __libc_free(pointer);
}
}

#endif
