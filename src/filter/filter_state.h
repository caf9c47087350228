// The position filter's per-axis history and fill counters, and the resets
// the touch lifecycle asks for.
#ifndef QUILLON_FILTER_STATE_H
#define QUILLON_FILTER_STATE_H

#include <cstdint>

#include "filter/table_shape.h"
#include "shared/event_codes.h"
#include "shared/history_ring.h"

// One weight of a row per interval: three between the four held samples,
// and the current one from the newest of them to the incoming sample.
enum { FILTER_INTERVALS = WEIGHTS_PER_ROW };

// Marks of an interval: its length allows rate mode (7 to 30 ms), its input
// displacement rises, or falls.
enum : uint32_t {
    FILTER_INTERVAL_RATE_MODE = 1u,
    FILTER_INTERVAL_RISES = 2u,
    FILTER_INTERVAL_FALLS = 4u,
};

// What the filter measured of the intervals between an axis's held samples,
// per interval i (0 the oldest, from slot i to slot i + 1). Each interval
// is measured once, when its later sample comes in; as samples move on,
// the measures slide one interval down. Element 3 takes the current
// interval while a sample is filtered; element 4 only pads the slide.
struct filter_measures {
    int32_t interval_ms[FILTER_INTERVALS + 1];  // whole milliseconds, read as unsigned
    int32_t output_step[FILTER_INTERVALS + 1];  // displacement of the emitted values
    int32_t input_step[FILTER_INTERVALS + 1];   // displacement of the filter's inputs
    // |input_step| * 1000 / density: the interval speed in cm/s is this
    // divided by the length (see speed_class.h).
    uint32_t speed_dividend[FILTER_INTERVALS + 1];
    uint32_t marks[FILTER_INTERVALS + 1];       // FILTER_INTERVAL_* bits
    double input_rate[FILTER_INTERVALS + 1];    // input px/ms, set when rate mode allows
};

// The history of an axis: its newest sample (slot 3 once full), the
// measures of the intervals between its four held samples, and which slots
// hold a sample. The filter reads nothing else of the older samples. All
// bytes zero is the empty history.
struct filter_axis_history {
    int32_t sec;  // time stamp of the newest sample
    int32_t usec;
    int32_t output;  // the newest sample's value as the filter emitted it
    int32_t input;   // and as the filter received it
    filter_measures measures;
    uint32_t filled;  // bit k set when slot k holds a sample
};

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

#if defined(QUILLON_HOST_RESET)
// Host builds only: the counters and the history as at load.
void filter_state_load_reset();
#endif

#endif
