// Latency-compensating prediction of one coordinate event: fills the axis's
// four-slot raw history at the start of a stroke, then moves every later
// sample ahead along the finger's smoothed speed.
#include "prediction/prediction.h"

#include "log/log.h"
#include "prediction/displacement.h"
#include "prediction/prediction_state.h"
#include "prediction/speeds.h"
#include "prediction/window.h"
#include "shared/event_codes.h"

namespace {

// Stores one of the first samples of a stroke in the slot its counter
// names; the sample passes unchanged. A counter that names no slot (only a
// caller other than the entry can hand one over) stores nothing.
void fill_history(int axis, const input_event* raw, int* counter) {
    if (counter != nullptr && *counter >= 0 && *counter < HISTORY_SLOTS) {
        const int k = *counter;
        predict_history[k].sample[axis].valid = 1;
        predict_history[k].received[axis] = *raw;
        *counter = k + 1;
    }
    pre_event_value[axis] = raw->value;
}

// The axis's raw samples, oldest first.
void recent_samples(int axis, input_event recent[HISTORY_SLOTS]) {
    for (int k = 0; k < HISTORY_SLOTS; ++k) {
        recent[k] = predict_history[k].received[axis];
    }
}

// Slides the axis's raw samples one slot down; the incoming sample enters
// at slot 3. The other axis and the sample members stay where they are.
void shift_history(int axis, const input_event* raw) {
    for (int k = 0; k < HISTORY_SLOTS - 1; ++k) {
        predict_history[k].received[axis] = predict_history[k + 1].received[axis];
    }
    predict_history[HISTORY_SLOTS - 1].received[axis] = *raw;
    predict_history[HISTORY_SLOTS - 1].sample[axis].valid = 1;
}

// One predicted sample: speeds and distance bound, speed window,
// displacement, and only then the shift, as the displacement still needs
// the previous raw sample in slot 3.
template <bool Traced>
void predict(int axis, const input_event* raw, input_event* event) {
    input_event recent[HISTORY_SLOTS];
    recent_samples(axis, recent);
    const input_event* previous = &recent[HISTORY_SLOTS - 1];

    float speeds[HISTORY_INTERVALS];
    measure_interval_speeds<Traced>(axis, recent, event, speeds);
    const double new_speed = measure_new_speed<Traced>(previous, raw);
    update_distance_bound<Traced>(axis, new_speed, speeds[2], event);

    const double averaged_speed = window_averaged_speed<Traced>(axis, speeds, new_speed, event);

    apply_displacement<Traced>(axis, averaged_speed, raw->value, previous->value, event);

    shift_history(axis, raw);
}

}  // namespace

template <bool Traced>
void predict_event(input_event* event, int* x_count, int* y_count) {
    int axis;
    if (!axis_of_code(event->code, &axis)) {
        return;
    }
    int* counter = axis == AXIS_X ? x_count : y_count;
    trace_event_at<Traced>("predic before", axis, *event);
    const input_event raw = *event;

    const uint32_t f_flag = history_fill_flags(predict_history, axis);
    QTRACE_IF(Traced, "touch_pointer_prediction %d: f_flag:0x%x", axis, f_flag);
    if (f_flag != HISTORY_FULL) {
        fill_history(axis, &raw, counter);
    } else {
        predict<Traced>(axis, &raw, event);
    }
    trace_event_at<Traced>("predic after", axis, *event);
}

template void predict_event<false>(input_event*, int*, int*);
template void predict_event<true>(input_event*, int*, int*);

void touch_pointer_prediction(input_event* event, int* x_count, int* y_count) {
    if (trace_on()) {
        predict_event<true>(event, x_count, y_count);
    } else {
        predict_event<false>(event, x_count, y_count);
    }
}
