// The three resets of the touch lifecycle.
#ifndef QUILLON_LIFECYCLE_H
#define QUILLON_LIFECYCLE_H

#include "quillon.h"

// Touch-down: counters to 0, per-gesture prediction state re-seeded,
// histories kept.
void touch_down_reset();
// Touch-up: counters to -1, histories cleared, prediction state re-seeded.
void touch_up_reset(const input_event* event);
// A further contact: as touch-up, but the prediction's distance limits and
// per-stroke values stay.
void further_contact_reset(const input_event* event);

#endif
