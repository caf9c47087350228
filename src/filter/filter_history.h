// The records of the position filter's per-axis history: what it keeps of
// the intervals between its held samples and of its newest sample.
#ifndef QUILLON_FILTER_HISTORY_H
#define QUILLON_FILTER_HISTORY_H

#include <cstdint>

#include "filter/table_shape.h"

// One weight of a row per interval: three between the four held samples,
// and the current one from the newest of them to the incoming sample.
enum { FILTER_INTERVALS = WEIGHTS_PER_ROW, FILTER_HELD_INTERVALS = WEIGHTS_PER_ROW - 1 };

// Marks of the intervals, one bit per interval in each nibble: the input
// displacement rises, the length allows rate mode (7 to 30 ms), the input
// displacement falls. The current interval (3) has bit 0 of each nibble,
// interval i bit 3 - i: a new current interval goes in at bit 0, and the
// held ones move on by one shift.
enum : uint32_t {
    FILTER_MARKS_RISES = 0x00Fu,
    FILTER_MARKS_RATE_MODE = 0x0F0u,
    FILTER_MARKS_FALLS = 0xF00u,
    // The bits of intervals 0 to 2, which the history holds.
    FILTER_MARKS_HELD = 0xEEEu,
};

// The marks of the current interval; interval i's are these shifted left
// by filter_mark_shift(i).
enum : uint32_t {
    FILTER_MARK_RISES = 0x001u,
    FILTER_MARK_RATE_MODE = 0x010u,
    FILTER_MARK_FALLS = 0x100u,
};

constexpr int filter_mark_shift(int interval) {
    return FILTER_INTERVALS - 1 - interval;
}

// What the filter measured of an interval between two samples of an axis.
struct filter_interval {
    // Whole milliseconds, read as unsigned. A zero length is held as 1
    // (its input rate tells it, see filter_axis_history): every test of a
    // length against a bound of 1 ms or more, and the speed classes (see
    // speed_class.h), then come out as for the zero length.
    uint32_t length_ms;
    // |input_step| * 1000 / density, 0 for a zero length: the interval
    // speed in cm/s is this divided by the length.
    uint32_t speed_dividend;
    int32_t output_step;  // displacement of the emitted values
    int32_t input_step;   // displacement of the filter's inputs
};

// The history of an axis: its newest sample (slot 3 once full), the
// measures of the three intervals between its four held samples (interval
// i from slot i to slot i + 1, each measured once when its later sample
// came in) and which slots hold a sample. The filter reads nothing else of
// the older samples. All bytes zero is the empty history.
struct filter_axis_history {
    int32_t sec;  // time stamp of the newest sample
    int32_t usec;
    int32_t output;  // the newest sample's value as the filter emitted it
    int32_t input;   // and as the filter received it
    filter_interval held[FILTER_HELD_INTERVALS];
    // Input px/ms per interval when the interval allows rate mode, the
    // only time it is read as a rate. Otherwise it only tells whether the
    // length was zero: -0.0 for a zero length, 0.0 for any other.
    double input_rate[FILTER_HELD_INTERVALS];
    uint32_t marks;   // FILTER_MARKS_* of intervals 0 to 2
    uint32_t filled;  // bit k set when slot k holds a sample
};

#endif
