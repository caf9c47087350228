// The three resets of the touch lifecycle, in a traced and an untraced copy
// (see log/log.h).
#ifndef QUILLON_LIFECYCLE_H
#define QUILLON_LIFECYCLE_H

#include "quillon.h"

// Touch-down: counters to 0, per-gesture prediction state re-seeded,
// histories kept.
template <bool Traced>
void touch_down_reset();
// Touch-up: counters to -1, histories cleared, prediction state re-seeded.
template <bool Traced>
void touch_up_reset(const input_event* event);
// A further contact: as touch-up, but the prediction's distance limits and
// per-stroke values stay.
template <bool Traced>
void further_contact_reset(const input_event* event);

#endif
