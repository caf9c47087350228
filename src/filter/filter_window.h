// The working values of one filtered sample: the current interval, the
// marks and mode of all four, and the stages that use them.
#ifndef QUILLON_FILTER_WINDOW_H
#define QUILLON_FILTER_WINDOW_H

#include <cstdint>

#include "filter/filter_state.h"
#include "filter/filter_tables.h"
#include "filter/table_shape.h"
#include "quillon.h"

// Interval i < 3 runs from history slot i to slot i + 1 (the history holds
// its measures); interval 3 from slot 3 to the incoming event.
// The filter's input is the event's value as it reaches the filter, after
// the prediction (when it runs) has moved it.
struct filter_window {
    filter_interval current;  // output_step: input value - last output
    double current_rate;
    double current_length;      // in rate mode only
    int32_t current_length_ms;  // as measured: zero stays zero
    uint32_t marks;             // FILTER_MARKS_* of all four intervals
    // Bit i set when interval i's step rises (or holds, for the output) or
    // falls (or holds); for the traces only.
    uint32_t output_rising;
    uint32_t output_falling;
    uint32_t input_rising;
    uint32_t input_falling;
    // Among the four input displacements at least one rises and one falls.
    bool input_turned;
    bool rate_mode;  // otherwise displacement mode
    int32_t input_value;
    int32_t last_output;
    int32_t last_input;
};

// One class per weight row, and the up class above them.
enum speed_class {
    SPEED_CLASS_0 = 0,
    SPEED_CLASS_1 = 1,
    SPEED_CLASS_2 = 2,
    SPEED_CLASS_UP = SPEED_CLASSES
};

#endif
