// Last stage of a predicted sample: moves the raw coordinate ahead by the
// smoothed speed times the latency, bounded and smoothed, then holds the
// output against moves the raw coordinate did not make.
#ifndef QUILLON_PREDICTION_DISPLACEMENT_H
#define QUILLON_PREDICTION_DISPLACEMENT_H

#include <cstdint>

#include "quillon.h"

// Writes the predicted coordinate into event->value and pre_event_value.
// raw_value is the event's value as it arrived, previous_raw the value of
// the axis's previous raw sample.
template <bool Traced>
void apply_displacement(int axis, double averaged_speed, int32_t raw_value, int32_t previous_raw,
                        input_event* event);

#endif
