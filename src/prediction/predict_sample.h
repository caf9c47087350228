// One coordinate event through the prediction: fills the axis's four-slot
// raw history at the start of a stroke, then moves every later sample ahead
// along the finger's smoothed speed. Kept in a header so that the entry's
// untraced path inlines it, with the axis a constant; prediction.cpp builds
// the out-of-line copies (the traced one, and the exported
// touch_pointer_prediction).
#ifndef QUILLON_PREDICTION_PREDICT_SAMPLE_H
#define QUILLON_PREDICTION_PREDICT_SAMPLE_H

#include "log/log.h"
#include "prediction/displacement.h"
#include "prediction/prediction_state.h"
#include "prediction/speeds.h"
#include "prediction/window.h"
#include "quillon.h"
#include "shared/event_codes.h"
#include "shared/history_ring.h"
#include "shared/inline.h"

namespace {

// Stores one of the first samples of a stroke in the slot its counter
// names; the sample passes unchanged. A counter that names no slot (only a
// caller other than the entry can hand one over) stores nothing.
EVENT_PATH_INLINE void fill_history(prediction_axis_history& h, int axis, const input_event* raw,
                                    int* counter) {
    if (counter != nullptr && *counter >= 0 && *counter < HISTORY_SLOTS) {
        const int k = *counter;
        history_fill(h.raw, static_cast<uint32_t>(k), *raw);
        h.carried = 0;
        *counter = k + 1;
    }
    pre_event_value[axis] = raw->value;
}

// One predicted sample: speeds and distance bound, speed window,
// displacement, and only then the shift, as the displacement still needs
// the previous raw sample in slot 3.
template <bool Traced>
EVENT_PATH_INLINE void predict(prediction_axis_history& h, int axis, const input_event* raw,
                               input_event* event) {
    const input_event* const recent[HISTORY_SLOTS] = {
        &history_slot_at(h.raw, 0), &history_slot_at(h.raw, 1), &history_slot_at(h.raw, 2),
        &history_slot_at(h.raw, 3)};
    const input_event* previous = recent[HISTORY_SLOTS - 1];

    float speeds[HISTORY_INTERVALS];
    measure_interval_speeds<Traced>(axis, recent, h, event, speeds);
    const double new_speed = measure_new_speed<Traced>(previous, raw);
    update_distance_bound<Traced>(axis, new_speed, speeds[2], event);

    const double averaged_speed = window_averaged_speed<Traced>(axis, speeds, new_speed, event);

    apply_displacement<Traced>(axis, averaged_speed, raw->value, previous->value, event);

    // The incoming sample enters as the newest; intervals 1 and 2 of this
    // sample are intervals 0 and 1 of the next.
    history_push(h.raw, *raw);
    h.carried_speed[0] = speeds[1];
    h.carried_speed[1] = speeds[2];
    h.carried = 1;
}

// A coordinate event of `axis`; `counter` is the axis's fill counter.
template <bool Traced>
EVENT_PATH_INLINE void predict_axis(int axis, input_event* event, int* counter) {
    trace_event_at<Traced>("predic before", axis, *event);
    const input_event raw = *event;

    prediction_axis_history& h = predict_history[axis];
    const uint32_t f_flag = h.raw.filled;
    QTRACE_IF(Traced, "touch_pointer_prediction %d: f_flag:0x%x", axis, f_flag);
    if (f_flag != HISTORY_FULL) {
        fill_history(h, axis, &raw, counter);
    } else {
        predict<Traced>(h, axis, &raw, event);
    }
    trace_event_at<Traced>("predic after", axis, *event);
}

// The untraced path of the entry: the axis taken from the code, so that each
// copy works on constant addresses.
EVENT_PATH_INLINE void predict_event_untraced(input_event* event, int* x_count, int* y_count) {
    if (event->code == ABS_MT_POSITION_X) {
        predict_axis<false>(AXIS_X, event, x_count);
    } else if (event->code == ABS_MT_POSITION_Y) {
        predict_axis<false>(AXIS_Y, event, y_count);
    }
}

}  // namespace

#endif
