// Counts every heap allocation and release of the test program, its shared
// libraries included, by standing in for the C allocator's entry points
// (which then pass on to glibc's own). Not available where a sanitizer owns
// the allocator.
#ifndef QUILLON_TEST_ALLOC_COUNTER_H
#define QUILLON_TEST_ALLOC_COUNTER_H

#include <cstdint>

namespace alloc_count {

struct totals {
    uint64_t allocations;  // malloc, calloc, realloc, the aligned forms
    uint64_t releases;     // free of a pointer that is not null
};

// False in builds whose sanitizer intercepts the allocator itself.
bool available();

totals now();

}  // namespace alloc_count

#endif
