// First stage of a predicted sample: the speeds of the last three intervals
// of an axis's raw history, the speed of the incoming sample, both limited to
// 50 cm/s, and the distance bound that shrinks while the finger slows down.
#ifndef QUILLON_PREDICTION_SPEEDS_H
#define QUILLON_PREDICTION_SPEEDS_H

#include "quillon.h"
#include "shared/history.h"

// The intervals between the samples of a full history.
enum { HISTORY_INTERVALS = HISTORY_SLOTS - 1 };

// recent[0..3]: the axis's last four raw samples, oldest first. Writes the
// three interval speeds in px/ms, limited, to speeds[0..2] and traces them.
template <bool Traced>
void measure_interval_speeds(int axis, const input_event recent[HISTORY_SLOTS],
                             const input_event* event, float speeds[HISTORY_INTERVALS]);

// Speed in px/ms from the previous raw sample to the incoming one, limited.
// Its sign follows the time order of the two samples.
template <bool Traced>
double measure_new_speed(const input_event* previous, const input_event* incoming);

// Raises the axis's peak speed with new_speed and, once a peak was set in
// this stroke, bounds MAX_PREDICTED_DISTANCE by how far the finger has
// slowed down from it.
template <bool Traced>
void update_distance_bound(int axis, double new_speed, float speed2, const input_event* event);

#endif
