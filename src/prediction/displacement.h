// Last stage of a predicted sample: moves the raw coordinate ahead by the
// smoothed speed times the latency, bounded and smoothed, then holds the
// output against moves the raw coordinate did not make.
// Kept in a header so that the event path inlines it; included by
// predict_sample.h only.
#ifndef QUILLON_PREDICTION_DISPLACEMENT_H
#define QUILLON_PREDICTION_DISPLACEMENT_H

#include <cstdint>
#include <cstdlib>

#include "arith/convert.h"
#include "arith/int32.h"
#include "log/log.h"
#include "prediction/exports_access.h"
#include "prediction/prediction_state.h"
#include "quillon.h"
#include "shared/ema.h"

namespace {

// Whole pixels to move, rounded half to even and bounded by `bound`.
int32_t distance_within(double predicted_distance, int32_t bound) {
    const int32_t d = lrint_int32(predicted_distance);
    // Taken in 64 bits so that the most negative distance is bounded too.
    if (std::llabs(static_cast<long long>(d)) > static_cast<long long>(bound)) {
        return d > 0 ? bound : wrap_neg(bound);
    }
    return d;
}

// The same, bounded by the axis's largest predicted distance.
int32_t bounded_distance(int axis, double predicted_distance) {
    return distance_within(predicted_distance, MAX_PREDICTED_DISTANCE[axis]);
}

// The running average of the displacement, stepped in place; a fresh
// average starts at the displacement itself.
EVENT_PATH_INLINE double smoothed_displacement(exponential_moving_average& ema, int32_t d) {
    const double x = static_cast<double>(d);
    return ema_step_alpha(x, &ema, x, DISPLACEMENT_EMA_ALPHA);
}

// The output may not move against the raw coordinate, and a raw movement of
// at most one pixel is passed on as it is, from the previous output. x: the
// exported variables, by symbol or in the state (exports_access.h).
template <bool Traced>
EVENT_PATH_INLINE int32_t corrected_value(const prediction_vars& x, int axis, int32_t v,
                                          int32_t raw_value, int32_t previous_raw) {
    const int32_t q = x.pre_event_value[axis];
    if ((v < q && raw_value >= previous_raw) || (v > q && raw_value <= previous_raw)) {
        QTRACE_IF(Traced, "zephyr yuce fanzhuan jiaozheng, before  event->value = %d", v);
        v = q;
    }
    const int32_t raw_moved = wrap_sub(raw_value, previous_raw);
    if (static_cast<uint32_t>(raw_moved) + 1u <= 2u) {
        QTRACE_IF(Traced, "zephyr yuce doudong jiaozheng, before  event->value = %d", v);
        v = wrap_add(q, raw_moved);
    }
    return v;
}

}  // namespace

// Writes the predicted coordinate into event->value and pre_event_value.
// raw_value is the event's value as it arrived, previous_raw the value of
// the axis's previous raw sample.
template <bool Traced>
EVENT_PATH_INLINE void apply_displacement(int axis, double averaged_speed, int32_t raw_value,
                                          int32_t previous_raw, input_event* event) {
    const char letter = axis_letter(axis);
    const long sec = static_cast<long>(quillon_event_sec(*event));
    const long usec = static_cast<long>(quillon_event_usec(*event));

    const double s = ema_step_alpha(averaged_speed, &predict_speed_ema[axis], averaged_speed,
                                    PREDICT_SPEED_EMA_ALPHA);
    QTRACE_IF(Traced, "-%c: predict point speed:%f, time:%ld.%06ld", letter, s * 1000.0, sec, usec);
    QTRACE_IF(Traced, "-%c: EMA predict point speed:%f, time:%ld.%06ld", letter, s * 1000.0, sec,
              usec);

    const double predicted_distance = s * latency_custom.load(std::memory_order_relaxed);
    QTRACE_IF(Traced, "%c:case 3: averaged_speed:%f, current_coordinate:%d, predicted_distance:%f",
              letter, s, raw_value, predicted_distance);

    const int32_t d = bounded_distance(axis, predicted_distance);
    const double e = smoothed_displacement(displacement_ema[axis], d);
    QTRACE_IF(Traced,
              "-%c: time:%ld.%06ld, predic distance:%d, predicted_displacement:%f, "
              "pre_predicted_displacement:%f",
              letter, sec, usec, d, e, static_cast<double>(aaaaa[axis]));
    aaaaa[axis] = static_cast<float>(e);

    const int32_t v = double_to_int32(static_cast<double>(raw_value) + e);
    const int32_t out = corrected_value<Traced>(vars_by_symbol(), axis, v, raw_value, previous_raw);
    event->value = out;
    pre_event_value[axis] = out;
}

// distance_within for the untraced path: the same result, with the
// rounding's range tested once; a distance below 2^31 - 1 in magnitude is
// compared with the bound in 32 bits.
EVENT_PATH_INLINE int32_t distance_within_likely(double predicted_distance, int32_t bound) {
    if (!(std::fabs(predicted_distance) < 2147483647.0)) {
        return distance_within(predicted_distance, bound);
    }
    const int32_t d = lrint_int32_likely(predicted_distance);
    // |d| < 2^31 - 1: its negation does not wrap.
    if (d > bound || -d > bound) {
        return d > 0 ? bound : wrap_neg(bound);
    }
    return d;
}

// apply_displacement untraced, with the axis's largest predicted distance
// as update_distance_bound left it. For the carried path: the averages
// and the latency in `state`, the exported variables as `x` reaches them
// (exports_access.h).
EVENT_PATH_INLINE void apply_displacement_bounded(event_path_state& state, const prediction_vars& x,
                                                  int axis, double averaged_speed,
                                                  int32_t raw_value, int32_t previous_raw,
                                                  int32_t bound, input_event* event) {
    // Both averages were stepped by the sample that carried its speeds over.
    const double s =
        ema_step_started(averaged_speed, &state.predict_speed_ema[axis], PREDICT_SPEED_EMA_ALPHA);
    const double predicted_distance = s * state.latency_custom.load(std::memory_order_relaxed);
    const int32_t d = distance_within_likely(predicted_distance, bound);
    const double e = ema_step_started(static_cast<double>(d), &state.displacement_ema[axis],
                                      DISPLACEMENT_EMA_ALPHA);
    x.aaaaa[axis] = static_cast<float>(e);
    const int32_t v = double_to_int32_likely(static_cast<double>(raw_value) + e);
    const int32_t out = corrected_value<false>(x, axis, v, raw_value, previous_raw);
    event->value = out;
    x.pre_event_value[axis] = out;
}

#endif
