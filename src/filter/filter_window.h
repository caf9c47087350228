// The working values of one filtered sample: the four intervals that end at
// the incoming event, their masks and mode, and the stages that use them.
#ifndef QUILLON_FILTER_WINDOW_H
#define QUILLON_FILTER_WINDOW_H

#include <cstdint>

#include "quillon.h"
#include "state/filter_tables.h"

enum { FILTER_INTERVALS = 4 };

// Interval i < 3 runs from history slot i to slot i + 1; interval 3 from
// slot 3 to the incoming event.
struct filter_window {
    int32_t t_t[FILTER_INTERVALS];        // whole milliseconds, read as unsigned
    int32_t d_d[FILTER_INTERVALS];        // displacement of the emitted values
    int32_t orgin_d_d[FILTER_INTERVALS];  // displacement of the raw values
    double orgin_rate[FILTER_INTERVALS];  // raw px/ms; filled in rate mode only
    uint32_t p_dir;
    uint32_t n_dir;
    uint32_t orgin_p_dir;
    uint32_t orgin_n_dir;
    bool use_d_d;  // displacement mode; otherwise rate mode
    int32_t raw_value;
    int32_t last_output;
    int32_t last_raw;
};

// The up class sits above the three classes of the weight rows.
enum speed_class { SPEED_CLASS_0 = 0, SPEED_CLASS_1 = 1, SPEED_CLASS_2 = 2, SPEED_CLASS_UP = 3 };

// Fills the intervals, masks and mode of `axis` from the full history and
// the incoming event.
void measure_intervals(int axis, const input_event& incoming, filter_window* w);

// The class of the current movement, with its trace.
speed_class choose_speed_class(const filter_window& w, const filter_tables& tables);

// Replaces event->value by the previous output plus the rounded estimate of
// the class, with its trace.
void apply_estimate(input_event* event, const filter_window& w, speed_class cls,
                    const filter_tables& tables);

// Direction, turn and jitter corrections of event->value.
void apply_corrections(input_event* event, const filter_window& w);

#endif
