// The working values of one filtered sample: the four intervals that end at
// the incoming event, their masks and mode, and the stages that use them.
#ifndef QUILLON_FILTER_WINDOW_H
#define QUILLON_FILTER_WINDOW_H

#include <cstdint>

#include "filter/filter_tables.h"
#include "filter/table_shape.h"
#include "quillon.h"

// One weight of a row per interval.
enum { FILTER_INTERVALS = WEIGHTS_PER_ROW };

// Interval i < 3 runs from history slot i to slot i + 1; interval 3 from
// slot 3 to the incoming event.
// The filter's input is the event's value as it reaches the filter, after
// the prediction (when it runs) has moved it.
struct filter_window {
    int32_t interval_ms[FILTER_INTERVALS];  // whole milliseconds, read as unsigned
    int32_t output_step[FILTER_INTERVALS];  // displacement of the emitted values
    int32_t input_step[FILTER_INTERVALS];   // displacement of the filter's inputs
    double input_rate[FILTER_INTERVALS];    // input px/ms; meaningful in rate mode only
    uint32_t speed[FILTER_INTERVALS];       // interval speeds in cm/s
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
