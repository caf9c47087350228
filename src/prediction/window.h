// Second stage of a predicted sample: the speed window. Windows of three
// samples share one speed, the window's base plus a third of how far the
// weighted speed moved from it; the base moves on at the third sample.
#ifndef QUILLON_PREDICTION_WINDOW_H
#define QUILLON_PREDICTION_WINDOW_H

#include "prediction/speeds.h"
#include "quillon.h"

// The averaged speed in px/ms of the axis's current sample, from the limited
// interval speeds and new speed of the first stage. 0 once a window was too
// fast for the window size of 3.
template <bool Traced>
double window_averaged_speed(int axis, const float speeds[HISTORY_INTERVALS], double new_speed,
                             const input_event* event);

#endif
