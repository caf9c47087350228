#include <algorithm>
#include <cmath>

#include "figures.h"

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

prediction_figures prediction_error(const std::vector<stroke_frames>& strokes, error_series series,
                                    const figure_settings& settings,
                                    const std::vector<stroke_frames>* other) {
    prediction_figures p;
    if (series == error_series::other_output &&
        (other == nullptr || !strokes_match(strokes, *other))) {
        return p;
    }
    std::vector<double> distances;
    std::vector<double> along_sizes;
    std::vector<double> across_sizes;
    double along_sum = 0;
    bool first_latency = true;
    for (size_t s = 0; s < strokes.size(); ++s) {
        const stroke_frames& frames = strokes[s];
        bool have_previous = false;
        vec previous_value;
        vec previous_target;
        for (size_t i = 0; i < frames.size(); ++i) {
            const frame_point& f = frames[i];
            const double target_ms = f.t_ms + f.latency_ms;
            if (!f.prediction_on || target_ms > frames.back().t_ms) {
                have_previous = false;
                continue;
            }
            const vec target = raw_at(frames, target_ms);
            const vec value =
                pick(f, series == error_series::other_output ? &(*other)[s][i] : nullptr, series);
            const vec error = value - target;
            distances.push_back(length(error));
            if (first_latency) {
                p.min_latency_ms = p.max_latency_ms = f.latency_ms;
                first_latency = false;
            }
            p.min_latency_ms = std::min(p.min_latency_ms, f.latency_ms);
            p.max_latency_ms = std::max(p.max_latency_ms, f.latency_ms);

            const vec movement = target - f.raw;
            const double moved = length(movement);
            if (moved >= settings.direction_min_px) {
                const vec along = (1.0 / moved) * movement;
                along_sum += dot(error, along);
                along_sizes.push_back(std::fabs(dot(error, along)));
                across_sizes.push_back(std::fabs(cross(along, error)));
            }
            if (have_previous) {
                const vec step = value - previous_value;
                const vec real_step = target - previous_target;
                if (length(step) >= settings.direction_min_px &&
                    length(real_step) >= settings.direction_min_px) {
                    ++p.steps;
                    if (dot(step, real_step) < 0) {
                        ++p.against;
                    }
                }
            }
            have_previous = true;
            previous_value = value;
            previous_target = target;
        }
    }
    p.samples = distances.size();
    p.distance = summarize(std::move(distances));
    p.along = summarize(std::move(along_sizes));
    if (p.along.count > 0) {
        p.along.mean = along_sum / static_cast<double>(p.along.count);
    }
    p.across = summarize(std::move(across_sizes));
    return p;
}

}  // namespace workbench
