/*
 * Sets the axes' fill counters to 0 for filling or -1 for idle; stopping also zeroes the history.
 */
#include "filter/filter_state.h"

#include <cstring>

void filter_start_filling() {
    for (int axis = 0; axis < AXES; ++axis) {
        filter_count[axis] = 0;
    }
}

void filter_stop() {
    for (int axis = 0; axis < AXES; ++axis) {
        filter_count[axis] = -1;
    }
    // The counters alone would not stop filtering: filter_coordinate goes by each history's
    // `filled` mask.
    std::memset(filter_history, 0, sizeof filter_history);
}

#if defined(QUILLON_HOST_RESET)
#include "reset/load_time_copy.h"

namespace {
const load_time_copies load_state(filter_count, filter_history);
}  // namespace

void filter_state_load_reset() {
    load_state.restore();
}
#endif
