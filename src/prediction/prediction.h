// The prediction of one event, as the entry calls it: the exported
// touch_pointer_prediction without the trip through the exported symbol, in
// a traced and an untraced copy (see log/log.h).
#ifndef QUILLON_PREDICTION_H
#define QUILLON_PREDICTION_H

#include "quillon.h"
#include "shared/event_codes.h"

// Predicts a coordinate event of `axis` (the traced copy is built; the
// untraced path is predict_event_untraced of predict_sample.h).
template <bool Traced>
void predict_coordinate(int axis, input_event* event, int* x_count, int* y_count);

// Acts on code 53 and 54 events only, at the cost of one test for others.
template <bool Traced>
inline void predict_event(input_event* event, int* x_count, int* y_count) {
    int axis;
    if (axis_of_code(event->code, &axis)) {
        predict_coordinate<Traced>(axis, event, x_count, y_count);
    }
}

#endif
