// The position filter's per-axis history and fill counters, and the resets
// the touch lifecycle asks for.
#ifndef QUILLON_FILTER_STATE_H
#define QUILLON_FILTER_STATE_H

#include <cstdint>

#include "shared/event_codes.h"
#include "shared/history_ring.h"

// One sample of an axis as the filter keeps it: its time stamp, the value
// the filter emitted and the value it received, and the measures of the
// interval from the axis's previous sample to this one, taken when the
// sample came in (they stay as they are when the sample moves on from being
// the current interval's end to the end of an earlier interval). Slot 0 of a
// history filled from empty holds no interval.
struct filter_sample {
    int32_t tv_sec;
    int32_t tv_usec;
    int32_t output;  // the value as the filter emitted it
    int32_t input;   // the value as the filter received it
    int32_t interval_ms;  // whole milliseconds, read as unsigned
    int32_t input_step;   // input displacement over the interval
    uint32_t speed;       // interval speed in cm/s
    uint32_t marks;       // FILTER_INTERVAL_* bits of the interval
    double input_rate;    // input px/ms; set only when the interval allows rate mode
};

// Marks of an interval: its length allows rate mode (7 to 30 ms), its input
// displacement rises, or falls.
enum : uint32_t {
    FILTER_INTERVAL_RATE_MODE = 1u,
    FILTER_INTERVAL_RISES = 2u,
    FILTER_INTERVAL_FALLS = 4u,
};

using filter_axis_history = history_ring<filter_sample>;

// Per axis: the next slot to fill while below HISTORY_SLOTS; -1 while no
// finger is down, which keeps the filter out of the event path.
extern int32_t filter_count[AXES];
// Per axis; slot 0 is the oldest, slot 3 the newest.
extern filter_axis_history filter_history[AXES];

// Touch-down: both axes start filling at slot 0; the history stays.
void filter_start_filling();
// Touch-up or a further contact: the filter stops and its history is
// cleared.
void filter_stop();

#endif
