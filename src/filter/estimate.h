// The weighted estimate of the movement since the previous output, its
// rounding and the new value.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_ESTIMATE_H
#define QUILLON_FILTER_ESTIMATE_H

#include <cmath>

#include "arith/convert.h"
#include "arith/int32.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/density.h"
#include "shared/inline.h"

namespace {

// The up class leans on the current interval whatever the weight rows say.
constexpr double UP_WEIGHTS[WEIGHTS_PER_ROW] = {0.0, 0.1, 0.1, 0.8};

double current_length(const filter_window& w) {
    return static_cast<double>(static_cast<uint32_t>(w.m->interval_ms[3]));
}

// Displacement mode: the weighted displacements, summed in single precision.
EVENT_PATH_INLINE float row_estimate_from_displacements(const filter_window& w,
                                                        const float* weights) {
    float sum = 0.0f;
    for (int j = 0; j < FILTER_INTERVALS; ++j) {
        const float product = static_cast<float>(w.m->output_step[j]) * weights[j];
        sum = sum + product;
    }
    return sum;
}

// Rate mode: the weighted input rates carried over the current interval.
EVENT_PATH_INLINE float row_estimate_from_rates(const filter_window& w, const float* weights) {
    double sum = 0.0;
    for (int j = 0; j < FILTER_INTERVALS; ++j) {
        const double product = static_cast<double>(weights[j]) * w.m->input_rate[j];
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

float up_estimate(const filter_window& w) {
    double term[FILTER_INTERVALS];
    for (int j = 0; j < FILTER_INTERVALS; ++j) {
        term[j] = !w.rate_mode ? static_cast<double>(w.m->output_step[j]) : w.m->input_rate[j];
    }
    const double sum = up_sum(term);
    if (!w.rate_mode) {
        return static_cast<float>(sum);
    }
    const double carried = sum * current_length(w);
    return static_cast<float>(carried);
}

EVENT_PATH_INLINE float estimate(const filter_window& w, speed_class cls,
                                 const filter_tables& tables) {
    if (cls == SPEED_CLASS_UP) {
        return up_estimate(w);
    }
    const float* weights = tables.w_velocity[cls];
    return !w.rate_mode ? row_estimate_from_displacements(w, weights)
                        : row_estimate_from_rates(w, weights);
}

}  // namespace

template <bool Traced>
EVENT_PATH_INLINE void apply_estimate(input_event* event, const filter_window& w, speed_class cls,
                                      const filter_tables& tables) {
    float est = estimate(w, cls, tables);

    // Nearest integer, halves away from zero.
    const float frac = est - static_cast<float>(float_to_int32(est));
    if (frac > 0.0f && std::fabs(frac) >= 0.5f) {
        est = est + 1.0f;
    } else if (frac < 0.0f && std::fabs(frac) >= 0.5f) {
        est = est - 1.0f;
    }
    const int32_t step = float_to_int32(est);
    const float new_value = static_cast<float>(wrap_add(w.last_output, step));
    event->value = float_to_int32(new_value);

    if (!Traced) {
        return;
    }
    // The threshold in pixels over the current interval, for the trace only.
    // The up class shows the threshold of the fastest row.
    const int row = cls == SPEED_CLASS_UP ? SPEED_CLASSES - 1 : static_cast<int>(cls);
    const int32_t reach =
        wrap_mul(wrap_mul(touch_pixel_density, tables.velocity[row]), w.m->interval_ms[3]);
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
}

#endif
