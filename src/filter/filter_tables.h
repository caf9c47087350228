// The position filter's thresholds and weight rows: the active tables, their
// restore copies, and a consistent view of them for the event thread while
// setQuillonPara may replace them on another thread.
#ifndef QUILLON_FILTER_TABLES_H
#define QUILLON_FILTER_TABLES_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "filter/filter_tables_record.h"
#include "filter/table_shape.h"
#include "quillon.h"
#include "state/event_state.h"

// Written only through change_filter_tables (velocity in cm/s, weights as
// fractions of one).
extern int32_t velocity[SPEED_CLASSES];
extern float w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW];
// What setQuillonPara restores and falls back to: the load-time tables, or
// what the start-up installed from the device.
extern int32_t default_velocity[SPEED_CLASSES];
extern float default_w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW];

// In the event path's state (state/event_state.h): the count of the
// published changes (the event thread's copy is as new as the count it was
// taken at), the event thread's copy of the tables and the count it was
// taken at.
inline constexpr std::atomic<uint32_t>& filter_tables_generation =
    event_state.filter_tables_generation;
inline constexpr filter_tables& filter_tables_copy = event_state.filter_tables_copy;
inline constexpr uint32_t& filter_tables_copy_generation =
    event_state.filter_tables_copy_generation;

// Takes a fresh copy under filterara_lock.
const filter_tables& filter_tables_refresh();

// The tables as the last completed replacement left them (or whether the
// copy is, without refreshing it). Costs one relaxed
// load per call: the copy itself is taken under filterara_lock, which orders
// it after the writer's change, so the count only has to say that a change
// happened. A count seen late makes the event use the tables of a moment
// before, as if the change had come after it. Event thread only.
inline bool filter_tables_copy_is_current() {
    return filter_tables_generation.load(std::memory_order_relaxed) ==
           filter_tables_copy_generation;
}

inline const filter_tables& filter_tables_current() {
    if (filter_tables_copy_is_current()) {
        return filter_tables_copy;
    }
    return filter_tables_refresh();
}

// For change_filter_tables: tells the event thread that the tables changed
// (the count, and the gate's GATE_TABLES_CHANGED).
void filter_tables_published();

// Event thread, on an event the gate held back for GATE_TABLES_CHANGED:
// clears the bit and takes a fresh copy. The untraced filter then uses the
// copy without testing the count: the gate tells it that no change is
// pending (one published after the gate's read waits for the next event).
void filter_tables_follow_change();

// Runs `write` with filterara_lock held; when it returns true (the tables
// were written) the change is published before the lock is released.
template <typename Write>
void change_filter_tables(Write write) {
    pthread_mutex_lock(&filterara_lock);
    if (write()) {
        filter_tables_published();
    }
    pthread_mutex_unlock(&filterara_lock);
}

#if defined(QUILLON_HOST_RESET)
// Host builds only: the tables and their restore copies as at load, and the
// event thread's copy as taken at load.
void filter_tables_load_reset();
#endif

#endif
