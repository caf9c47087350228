// The weighted estimate of the movement since the previous output, its
// rounding and the new value.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_ESTIMATE_H
#define QUILLON_FILTER_ESTIMATE_H

#include "arith/convert.h"
#include "arith/int32.h"
#include "filter/filter_state.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/density.h"

namespace {

// The up class leans on the current interval whatever the weight rows say.
constexpr double UP_WEIGHTS[WEIGHTS_PER_ROW] = {0.0, 0.1, 0.1, 0.8};

// In rate mode, where it is the length as measured.
double current_length(const filter_window& w) {
    return w.current_length;
}

// The first term of a sum from zero. The untraced copy leaves out the
// addition to zero: it can only change the sign of a zero sum, which the
// rounding of the estimate turns into the same step; only the trace shows
// that sign.
template <bool Traced, typename Real>
Real first_term(Real product) {
    return Traced ? Real(0) + product : product;
}

// Displacement mode: the weighted displacements, summed in single precision
// from zero.
template <bool Traced>
EVENT_PATH_INLINE float row_estimate_from_displacements(const filter_axis_history& h,
                                                        const filter_window& w,
                                                        const float* weights) {
    float sum = first_term<Traced>(static_cast<float>(h.held[0].output_step) * weights[0]);
    for (int j = 1; j < FILTER_INTERVALS; ++j) {
        const int32_t step =
            j < FILTER_HELD_INTERVALS ? h.held[j].output_step : w.current.output_step;
        const float product = static_cast<float>(step) * weights[j];
        sum = sum + product;
    }
    return sum;
}

// Rate mode: the weighted input rates, summed from zero, carried over the
// current interval.
template <bool Traced>
EVENT_PATH_INLINE float row_estimate_from_rates(const filter_axis_history& h,
                                                const filter_window& w, const double* weights) {
    double sum = first_term<Traced>(weights[0] * h.input_rate[0]);
    for (int j = 1; j < FILTER_INTERVALS; ++j) {
        const double rate = j < FILTER_HELD_INTERVALS ? h.input_rate[j] : w.current_rate;
        const double product = weights[j] * rate;
        sum = sum + product;
    }
    const double carried = sum * current_length(w);
    return static_cast<float>(carried);
}

double up_sum(const double term[FILTER_INTERVALS]) {
    const double p1 = UP_WEIGHTS[1] * term[1];
    const double p0 = UP_WEIGHTS[0] * term[0];
    const double p2 = UP_WEIGHTS[2] * term[2];
    const double p3 = UP_WEIGHTS[3] * term[3];
    double sum = p1;
    sum = sum + p0;
    sum = sum + p2;
    sum = sum + p3;
    return sum;
}

EVENT_PATH_INLINE float up_estimate(const filter_axis_history& h, const filter_window& w) {
    double term[FILTER_INTERVALS];
    for (int j = 0; j < FILTER_INTERVALS; ++j) {
        const bool held = j < FILTER_HELD_INTERVALS;
        if (!w.rate_mode) {
            term[j] = static_cast<double>(held ? h.held[j].output_step : w.current.output_step);
        } else {
            term[j] = held ? h.input_rate[j] : w.current_rate;
        }
    }
    const double sum = up_sum(term);
    if (!w.rate_mode) {
        return static_cast<float>(sum);
    }
    const double carried = sum * current_length(w);
    return static_cast<float>(carried);
}

template <bool Traced>
EVENT_PATH_INLINE float estimate(const filter_axis_history& h, const filter_window& w,
                                 speed_class cls, const filter_tables& tables) {
    if (cls == SPEED_CLASS_UP) {
        return up_estimate(h, w);
    }
    return !w.rate_mode ? row_estimate_from_displacements<Traced>(h, w, tables.w_velocity[cls])
                        : row_estimate_from_rates<Traced>(h, w, tables.w_velocity_wide[cls]);
}

// The nearest integer, halves away from zero, as the filter forms it in
// single precision: est less its truncation is the fraction; a fraction of
// at least one half moves est one away from zero before the truncation.
// Sets *rounded to est after that step and *frac to the fraction.
EVENT_PATH_INLINE int32_t round_estimate(float est, float* rounded, float* frac) {
    int32_t truncated;
    if (float_to_int32_in_range(est, &truncated)) {
        // A fraction is only left below 2^23, where est + 1 and est - 1
        // are within range too.
        const float f = est - static_cast<float>(truncated);
        *frac = f;
        if (f >= 0.5f) {
            est = est + 1.0f;
            truncated = static_cast<int32_t>(est);
        } else if (f <= -0.5f) {
            est = est - 1.0f;
            truncated = static_cast<int32_t>(est);
        }
        *rounded = est;
        return truncated;
    }
    const float f = est - static_cast<float>(float_to_int32(est));
    *frac = f;
    if (f >= 0.5f) {
        est = est + 1.0f;
    } else if (f <= -0.5f) {
        est = est - 1.0f;
    }
    *rounded = est;
    return float_to_int32(est);
}

}  // namespace

// The new value: the previous output plus the rounded estimate, with its
// trace.
template <bool Traced>
EVENT_PATH_INLINE int32_t estimated_value(const filter_axis_history& h, const filter_window& w,
                                          speed_class cls, const filter_tables& tables) {
    float est;
    float frac;
    const int32_t step = round_estimate(estimate<Traced>(h, w, cls, tables), &est, &frac);
    const int32_t sum = wrap_add(w.last_output, step);
    const int32_t value = int32_through_float(sum);

    if (!Traced) {
        return value;
    }
    const float new_value = static_cast<float>(sum);
    // The threshold in pixels over the current interval, for the trace only.
    // The up class shows the threshold of the fastest row.
    const int row = cls == SPEED_CLASS_UP ? SPEED_CLASSES - 1 : static_cast<int>(cls);
    const int32_t reach =
        wrap_mul(wrap_mul(touch_pixel_density, tables.velocity[row]), w.current_length_ms);
    const int high_threshold = static_cast<int>(static_cast<uint32_t>(reach) / 2000u);
    if (cls == SPEED_CLASS_UP) {
        QTRACE_IF(Traced, ":new_d:%f, d_detail:%f, new_value:%f, high threshold:%d up, err_gain:%f",
                  static_cast<double>(est), static_cast<double>(frac),
                  static_cast<double>(new_value), high_threshold, 0.0);
    } else {
        QTRACE_IF(Traced, ":new_d:%f, d_detail:%f, new_value:%f, high threshold:%d, err_gain:%f",
                  static_cast<double>(est), static_cast<double>(frac),
                  static_cast<double>(new_value), high_threshold, 0.0);
    }
    return value;
}

#endif
