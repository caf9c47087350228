// The prediction of one event, as the entry calls it: the exported
// touch_pointer_prediction without the trip through the exported symbol, in
// a traced and an untraced copy (see log/log.h).
#ifndef QUILLON_PREDICTION_H
#define QUILLON_PREDICTION_H

#include "quillon.h"

template <bool Traced>
void predict_event(input_event* event, int* x_count, int* y_count);

#endif
