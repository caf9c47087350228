#include "state/event_state.h"

#include "shared/event_gate.h"

// Constant-initialised: every field has its load-time value before any code
// of the library runs (the density's limits are derived by a constructor,
// prediction/density_limits.cpp).
event_path_state event_state = {
    {GATE_UNSTARTED},
    146,
    reciprocal_of(146),
    {-1, -1},
    {-1, -1},
    {},
    {30.0},
    {{0, SPEED_DIFF_EMA_ALPHA, 0.0}, {0, SPEED_DIFF_EMA_ALPHA, 0.0}},
    {{0, PREDICT_SPEED_EMA_ALPHA, 0.0}, {0, PREDICT_SPEED_EMA_ALPHA, 0.0}},
    {{0, DISPLACEMENT_EMA_ALPHA, 0.0}, {0, DISPLACEMENT_EMA_ALPHA, 0.0}},
    // Taken at load: the tables change only through change_filter_tables,
    // which counts every change.
    load_time_tables(),
    0,
    {0},
    {},
    {},
};
