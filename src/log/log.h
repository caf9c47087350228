// Messages of the library, under the tag "Quillon". Errors are always
// written; debug traces only while log_enable is set, and nothing is
// formatted while it is not. The event path reads the switch once per event
// and runs one of two copies of itself: the traced copy writes every trace
// of the event, the untraced one has none. A switch flipped by another
// thread during an event thus takes effect from the next event on.
#ifndef QUILLON_LOG_H
#define QUILLON_LOG_H

#include <android/log.h>

#include <cstdint>

#include "log/messages.h"
#include "quillon.h"
#include "shared/event_gate.h"

#define QUILLON_LOG_TAG "Quillon"

// The stages of the event path are inlined into each of its two copies,
// whatever the compiler's size heuristics say: their working values then
// stay in registers instead of a struct in memory.
#define EVENT_PATH_INLINE inline __attribute__((always_inline))

// The trace switch is a bit of the event gate; setQuillonLogEnable writes it
// from any thread.
inline bool trace_on() {
    return (gate_word() & GATE_TRACE) != 0;
}

#define QERROR(...) __android_log_print(ANDROID_LOG_ERROR, QUILLON_LOG_TAG, __VA_ARGS__)

#define QTRACE(...)                                                               \
    do {                                                                          \
        if (trace_on()) {                                                         \
            __android_log_print(ANDROID_LOG_DEBUG, QUILLON_LOG_TAG, __VA_ARGS__); \
        }                                                                         \
    } while (0)

// A trace of the event path, in the copy of the path that writes them.
#define QTRACE_IF(traced, ...)                                                    \
    do {                                                                          \
        if (traced) {                                                             \
            __android_log_print(ANDROID_LOG_DEBUG, QUILLON_LOG_TAG, __VA_ARGS__); \
        }                                                                         \
    } while (0)

// The letter of an axis in per-axis traces.
inline char axis_letter(int axis) {
    return axis == 0 ? 'X' : 'Y';
}

// An event of `axis` as it stands at a stage of the event path:
// "-X:<stage>:type:..., time:<sec>.<usec, six digits>".
template <bool Traced>
inline void trace_event_at(const char* stage, int axis, const input_event& e) {
    QTRACE_IF(Traced, MSG_EVENT_AT, axis_letter(axis), stage, e.type, e.code, e.value,
              static_cast<long>(quillon_event_sec(e)), static_cast<long>(quillon_event_usec(e)));
}

#if defined(QUILLON_HOST_RESET)
// Host builds only: traces off, as at load.
void log_switch_load_reset();
#endif

#endif
