// The position filter's per-axis history and fill counters, and the resets
// the touch lifecycle asks for.
#ifndef QUILLON_FILTER_STATE_H
#define QUILLON_FILTER_STATE_H

#include <cstdint>

#include "shared/history.h"

// Per axis: the next slot to fill while below HISTORY_SLOTS; -1 while no
// finger is down, which keeps the filter out of the event path.
extern int32_t filter_count[AXES];
// Slot 0 is the oldest, slot 3 the newest.
extern history_slot filter_history[HISTORY_SLOTS];

// Touch-down: both axes start filling at slot 0; the history stays.
void filter_start_filling();
// Touch-up or a further contact: the filter stops and its history is
// cleared.
void filter_stop();

#endif
