// One coordinate event through the prediction: fills the axis's four-slot
// raw history at the start of a stroke, then moves every later sample ahead
// along the finger's smoothed speed. Kept in a header so that the entry's
// untraced path inlines it, with the axis a constant; prediction.cpp builds
// the out-of-line copies (the traced one, and the exported
// touch_pointer_prediction).
#ifndef QUILLON_PREDICTION_PREDICT_SAMPLE_H
#define QUILLON_PREDICTION_PREDICT_SAMPLE_H

#include "arith/int32.h"
#include "log/log.h"
#include "log/messages.h"
#include "prediction/density_limits.h"
#include "prediction/displacement.h"
#include "prediction/exports_access.h"
#include "prediction/prediction_state.h"
#include "prediction/speeds.h"
#include "prediction/window.h"
#include "quillon.h"
#include "shared/event_codes.h"
#include "shared/history_ring.h"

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

// The limited single-precision speed of the interval from `previous` to
// `incoming`: interval 2 of the next sample.
float next_interval_speed(const input_event* previous, const input_event* incoming) {
    const float length_ms = interval_ms(previous, incoming);
    return limited_interval_speed<false>(2, measured_speed(previous, incoming, length_ms));
}

// One predicted sample: speeds and distance bound, speed window,
// displacement, and only then the shift, as the displacement still needs
// the previous raw sample in slot 3.
template <bool Traced>
EVENT_PATH_INLINE void predict_from_history(prediction_axis_history& h, int axis,
                                            const input_event* raw, input_event* event) {
    const input_event* const recent[HISTORY_SLOTS] = {
        &history_slot_at(h.raw, 0), &history_slot_at(h.raw, 1), &history_slot_at(h.raw, 2),
        &history_slot_at(h.raw, 3)};
    const input_event* previous = recent[HISTORY_SLOTS - 1];

    float speeds[HISTORY_INTERVALS];
    measure_interval_speeds<Traced>(axis, recent, event, speeds);
    const double new_speed = measure_new_speed<Traced>(previous, raw);
    update_distance_bound<Traced>(axis, new_speed, speeds[2], event);

    const double averaged_speed =
        window_averaged_speed<Traced>(vars_by_symbol(), axis, speeds, new_speed, event);

    apply_displacement<Traced>(axis, averaged_speed, raw->value, previous->value, event);

    if (Traced) {
        // The traced copy measures every interval from the history; an
        // untraced sample after it does the same.
        h.carried = 0;
    } else {
        // Intervals 1 and 2 of this sample, and the one from the previous
        // sample to the incoming one, are intervals 0, 1 and 2 of the next,
        // which reaches the exported variables in the state where they are
        // at their place there.
        h.carried_speed[0] = speeds[1];
        h.carried_speed[1] = speeds[2];
        h.carried_speed[2] = next_interval_speed(previous, raw);
        h.carried = CARRIED_BY_SYMBOL - static_cast<uint32_t>(exports_in_place());
    }
    // The incoming sample enters as the newest.
    history_push(h.raw, *raw);
}

// The same sample untraced, with the three interval speeds carried over
// from the axis's previous predicted sample: the same steps in the same
// precision, each interval measured once, the previous sample and the
// axis's values read once. density_limits must be those of the density in
// force. The state is reached in `state`, the event path's state, the
// exported variables as `x` reaches them (exports_access.h).
EVENT_PATH_INLINE void predict_carried(event_path_state& state, const prediction_vars& x, int axis,
                                       input_event* event) {
    prediction_axis_history& h = state.predict_history[axis];
    const prediction_density_limits& limits = state.density_limits;
    const uint32_t oldest = h.raw.oldest;
    const input_event& newest = h.raw.ring[(oldest + HISTORY_SLOTS - 1) % HISTORY_SLOTS];
    const int32_t previous_raw = newest.value;
    const int32_t dsec = wrap_sub(quillon_event_sec(*event), quillon_event_sec(newest));
    const int32_t dusec = wrap_sub(quillon_event_usec(*event), quillon_event_usec(newest));
    const int32_t raw_value = event->value;
    const int32_t moved = wrap_sub(raw_value, previous_raw);
    // The incoming sample enters the history as it came, in place of the
    // oldest (the previous one's values are read): nothing of it needs to
    // be held to the end.
    h.raw.ring[oldest] = *event;
    h.raw.oldest = (oldest + 1) % HISTORY_SLOTS;

    const double new_speed = new_speed_of(dsec, dusec, moved, limits);
    // The interval to the incoming sample, interval 2 of the next sample,
    // measured at once: the time differences are then done with.
    const float next_speed =
        limited_speed_of(measured_speed_of(moved, interval_ms_of(dsec, dusec)), limits);
    // The carried speeds are read where the stages use them, and replaced
    // only at the end.
    const float* const speeds = h.carried_speed;
    const int32_t bound = bounded_distance_limit(state, x, axis, new_speed, speeds[2]);
    const double averaged_speed = window_averaged_speed<false>(x, axis, speeds, new_speed, event);
    apply_displacement_bounded(state, x, axis, averaged_speed, raw_value, previous_raw, bound,
                               event);

    h.carried_speed[0] = h.carried_speed[1];
    h.carried_speed[1] = h.carried_speed[2];
    h.carried_speed[2] = next_speed;
}

// A coordinate event of `axis`; `counter` is the axis's fill counter.
template <bool Traced>
EVENT_PATH_INLINE void predict_uncarried(prediction_axis_history& h, int axis, input_event* event,
                                         int* counter) {
    const input_event raw = *event;
    const uint32_t f_flag = h.raw.filled;
    QTRACE_IF(Traced, "touch_pointer_prediction %d: f_flag:0x%x", axis, f_flag);
    if (f_flag != HISTORY_FULL) {
        fill_history(h, axis, &raw, counter);
    } else {
        predict_from_history<Traced>(h, axis, &raw, event);
    }
}

// The same untraced, for the samples without carried speeds (the first
// ones of a stroke), out of the way of the carried path's registers.
__attribute__((noinline)) void predict_uncarried_untraced(prediction_axis_history& h, int axis,
                                                          input_event* event, int* counter) {
    predict_uncarried<false>(h, axis, event, counter);
}

// A sample with carried speeds whose program holds copies of its own of the
// exported variables (CARRIED_BY_SYMBOL): the same path, reaching them by
// symbol; out of the way of the usual path.
__attribute__((noinline)) void predict_carried_by_symbol(int axis, input_event* event) {
    predict_carried(state_in_register(), vars_by_symbol(), axis, event);
}

// A sample with carried speeds: `carried` is the axis's.
EVENT_PATH_INLINE void predict_carried_as(uint32_t carried, int axis, input_event* event) {
    if (carried == CARRIED_IN_STATE) {
        event_path_state& state = state_in_register();
        predict_carried(state, vars_in(state), axis, event);
    } else {
        predict_carried_by_symbol(axis, event);
    }
}

// A coordinate event of `axis`; `counter` is the axis's fill counter.
// Untraced, density_limits must follow the density in force.
template <bool Traced>
EVENT_PATH_INLINE void predict_axis(int axis, input_event* event, int* counter) {
    prediction_axis_history& h = predict_history[axis];
    if (Traced) {
        trace_event_at<true>(MSG_STAGE_PREDICTION_BEFORE, axis, *event);
        predict_uncarried<true>(h, axis, event, counter);
        trace_event_at<true>(MSG_STAGE_PREDICTION_AFTER, axis, *event);
    } else if (h.carried != 0) {
        // Carried speeds stand only in a full history.
        predict_carried_as(h.carried, axis, event);
    } else {
        predict_uncarried_untraced(h, axis, event, counter);
    }
}

// The axis's `carried` (prediction_history.h): 0 when its next sample
// takes the uncarried path.
EVENT_PATH_INLINE uint32_t carried_speeds(int axis) {
    return predict_history[axis].carried;
}

// The untraced path of the exported touch_pointer_prediction: the axis
// taken from the code, so that each copy works on constant addresses.
EVENT_PATH_INLINE void predict_event_untraced(input_event* event, int* x_count, int* y_count) {
    follow_density();
    if (event->code == ABS_MT_POSITION_X) {
        predict_axis<false>(AXIS_X, event, x_count);
    } else if (event->code == ABS_MT_POSITION_Y) {
        predict_axis<false>(AXIS_Y, event, y_count);
    }
}

}  // namespace

#endif
