// The stages of the event path are inlined into the one function that runs
// them, whatever the compiler's size heuristics say: their working values
// then stay in registers instead of a struct in memory.
#ifndef QUILLON_SHARED_INLINE_H
#define QUILLON_SHARED_INLINE_H

#define EVENT_PATH_INLINE inline __attribute__((always_inline))

#endif
