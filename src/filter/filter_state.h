// The position filter's per-axis history and fill counters, and the resets
// the touch lifecycle asks for.
#ifndef QUILLON_FILTER_STATE_H
#define QUILLON_FILTER_STATE_H

#include <cstdint>

#include "filter/filter_history.h"
#include "shared/event_codes.h"
#include "shared/history_ring.h"
#include "state/event_state.h"

// The filter's state lives in the event path's state (state/event_state.h).
// Per axis: the next slot to fill while below HISTORY_SLOTS; -1 while no
// finger is down, which keeps the filter out of the event path.
inline constexpr int32_t (&filter_count)[AXES] = event_state.filter_count;
// Per axis; slot 0 is the oldest, slot 3 the newest.
inline constexpr filter_axis_history (&filter_history)[AXES] = event_state.filter_history;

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
