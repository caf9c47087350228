#include <algorithm>
#include <cmath>

#include "workbench/figure_accumulators.h"
#include "workbench/figures.h"

namespace workbench {
namespace {

vec pick(const frame_point& f, const frame_point* other, error_series series) {
    switch (series) {
        case error_series::output:
            return f.output;
        case error_series::prediction_stage:
            return f.predicted;
        case error_series::raw:
            return f.raw;
        case error_series::other_output:
            return other->output;
    }
    return f.output;
}

bool strokes_match(const std::vector<stroke_frames>& a, const std::vector<stroke_frames>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t s = 0; s < a.size(); ++s) {
        if (a[s].size() != b[s].size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

prediction_accumulator::prediction_accumulator(error_series series,
                                               const figure_settings& settings,
                                               size_t pool_block)
    : series_(series),
      settings_(settings),
      distances_(pool_block),
      along_sizes_(pool_block),
      across_sizes_(pool_block) {}

void prediction_accumulator::add(const stroke_frames& frames, const stroke_frames* other) {
    if (series_ == error_series::other_output &&
        (other == nullptr || other->size() != frames.size())) {
        mismatch_ = true;
    }
    if (mismatch_) {
        return;
    }
    bool have_previous = false;
    vec previous_value;
    vec previous_target;
    size_t after = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const frame_point& f = frames[i];
        const double target_ms = f.t_ms + f.latency_ms;
        if (!f.prediction_on || target_ms > frames.back().t_ms) {
            have_previous = false;
            continue;
        }
        const vec target = raw_at(frames, target_ms, after);
        const vec value =
            pick(f, series_ == error_series::other_output ? &(*other)[i] : nullptr, series_);
        const vec error = value - target;
        distances_.add(length(error));
        if (first_latency_) {
            p_.min_latency_ms = p_.max_latency_ms = f.latency_ms;
            first_latency_ = false;
        }
        p_.min_latency_ms = std::min(p_.min_latency_ms, f.latency_ms);
        p_.max_latency_ms = std::max(p_.max_latency_ms, f.latency_ms);

        const vec movement = target - f.raw;
        const double moved = length(movement);
        if (moved >= settings_.direction_min_px) {
            const vec along = (1.0 / moved) * movement;
            along_sum_ += dot(error, along);
            along_sizes_.add(std::fabs(dot(error, along)));
            across_sizes_.add(std::fabs(cross(along, error)));
        }
        if (have_previous) {
            const vec step = value - previous_value;
            const vec real_step = target - previous_target;
            if (length(step) >= settings_.direction_min_px &&
                length(real_step) >= settings_.direction_min_px) {
                ++p_.steps;
                if (dot(step, real_step) < 0) {
                    ++p_.against;
                }
            }
        }
        have_previous = true;
        previous_value = value;
        previous_target = target;
    }
}

bool prediction_accumulator::result(prediction_figures& out) {
    if (mismatch_) {
        out = prediction_figures{};
        return true;
    }
    prediction_figures p = p_;
    p.samples = distances_.size();
    if (!distances_.result(p.distance) || !along_sizes_.result(p.along) ||
        !across_sizes_.result(p.across)) {
        return false;
    }
    if (p.along.count > 0) {
        p.along.mean = along_sum_ / static_cast<double>(p.along.count);
    }
    out = p;
    return true;
}

prediction_figures prediction_error(const std::vector<stroke_frames>& strokes, error_series series,
                                    const figure_settings& settings,
                                    const std::vector<stroke_frames>* other) {
    if (series == error_series::other_output &&
        (other == nullptr || !strokes_match(strokes, *other))) {
        return {};
    }
    // Held in memory whole: these strokes are in memory already.
    prediction_accumulator p(series, settings, static_cast<size_t>(-1));
    for (size_t s = 0; s < strokes.size(); ++s) {
        p.add(strokes[s], series == error_series::other_output ? &(*other)[s] : nullptr);
    }
    prediction_figures result;
    p.result(result);
    return result;
}

}  // namespace workbench
