// Host builds only: puts the whole library back into the state it had when
// it was loaded, start-up not yet attempted, so that a test or a fuzzer can
// run many streams in one process and each one sees a freshly loaded
// library. Each module resets its own state through its own reset; this
// calls them all. Not for the event path, and not thread-safe: no other
// call of the library may run meanwhile. The platform stand-ins (touch
// driver, properties, log sink) are the caller's.
#ifndef QUILLON_RESET_LOAD_STATE_H
#define QUILLON_RESET_LOAD_STATE_H

#if defined(QUILLON_HOST_RESET)

void reset_library_to_load_state();

#endif

#endif
