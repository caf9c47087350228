// The gate of the event path: everything that decides, before an event is
// looked at, which way it goes, in one word read once per event. The
// switches of the tuning calls (traces, prediction) are written from any
// thread, the rest by the event thread; every write is an atomic change of
// its own bits, so that none loses another's.
#ifndef QUILLON_SHARED_EVENT_GATE_H
#define QUILLON_SHARED_EVENT_GATE_H

#include <atomic>
#include <cstdint>

#include "state/event_state.h"

// The bits that let an event through to the untraced path are the lowest
// two, so that one unsigned comparison tells a held event (GATE_HELD) from
// one let through, and the let-through states are the numbers 0 to 3.
enum : uint32_t {
    // The prediction is switched on (setZephyrLevel).
    GATE_PREDICT = 1u << 0,
    // A finger is down: the fill counters of the filter and the prediction
    // are 0 or more (the touch-down reset sets them all to 0, the ends of a
    // gesture all to -1, and only their owners raise them).
    GATE_GESTURE = 1u << 1,
    // Debug traces on (setQuillonLogEnable).
    GATE_TRACE = 1u << 2,
    // The filter's tables were replaced since the event thread last took
    // its copy of them (setQuillonPara, the start-up).
    GATE_TABLES_CHANGED = 1u << 3,
    // The start-up failed: every event passes unchanged.
    GATE_PASSIVE = 1u << 4,
    // The start-up has not been attempted (set at load).
    GATE_UNSTARTED = 1u << 5,
    // The bits that hold an event back from the untraced path: every gate
    // word at or above GATE_TRACE.
    GATE_HELD = GATE_UNSTARTED | GATE_PASSIVE | GATE_TRACE | GATE_TABLES_CHANGED,
};
static_assert(GATE_HELD == (GATE_UNSTARTED << 1) - GATE_TRACE,
              "the held bits are every bit from GATE_TRACE to GATE_UNSTARTED");

// In the event path's state (state/event_state.h).
inline constexpr std::atomic<uint32_t>& event_gate = event_state.gate;

inline uint32_t gate_word() {
    return event_gate.load(std::memory_order_relaxed);
}

inline void gate_set(uint32_t bits, std::memory_order order = std::memory_order_relaxed) {
    event_gate.fetch_or(bits, order);
}

inline void gate_clear(uint32_t bits) {
    event_gate.fetch_and(~bits, std::memory_order_relaxed);
}

#if defined(QUILLON_HOST_RESET)
// Host builds only: the bits of a module as at load.
inline void gate_load_reset(uint32_t bits, uint32_t at_load) {
    gate_clear(bits & ~at_load);
    gate_set(bits & at_load);
}
#endif

#endif
