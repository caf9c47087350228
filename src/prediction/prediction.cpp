// Latency-compensating prediction of one coordinate event: fills the axis's
// four-slot raw history at the start of a stroke, then moves every later
// sample ahead along the finger's smoothed speed. Beside it, the exported
// step of a running average, the kind the prediction smooths its speeds with.
#include "prediction/prediction.h"

#include "log/log.h"
#include "prediction/predict_sample.h"
#include "shared/ema.h"
#include "shared/event_codes.h"

template <bool Traced>
void predict_coordinate(int axis, input_event* event, int* x_count, int* y_count) {
    predict_axis<Traced>(axis, event, axis == AXIS_X ? x_count : y_count);
}

template void predict_coordinate<true>(int, input_event*, int*, int*);

void touch_pointer_prediction(input_event* event, int* x_count, int* y_count) {
    if (trace_on()) {
        predict_event<true>(event, x_count, y_count);
    } else {
        predict_event_untraced(event, x_count, y_count);
    }
}

double smooth_EMA(double x, exponential_moving_average* ema, double initial) {
    return ema_step(x, ema, initial);
}
