#include "workbench/stretches.h"

#include <algorithm>
#include <cmath>

#include "workbench/exact_fit_window.h"
#include "workbench/window_extremes.h"

namespace workbench {
namespace {

// Least-squares fit of x(t) and y(t) by straight lines, over frames added
// one by one. Sums are taken relative to the first frame to keep them small.
class line_fit {
public:
    explicit line_fit(const frame_point& origin) : origin_(origin) {}

    void add(const frame_point& f) {
        const double t = f.t_ms - origin_.t_ms;
        const double x = f.raw.x - origin_.raw.x;
        const double y = f.raw.y - origin_.raw.y;
        n_ += 1;
        st_ += t;
        stt_ += t * t;
        sx_ += x;
        sxx_ += x * x;
        sxt_ += x * t;
        sy_ += y;
        syy_ += y * y;
        syt_ += y * t;
    }

    // False when every frame has the same time.
    bool solve(vec& velocity, double& rms_residual) const {
        const double ctt = stt_ - st_ * st_ / n_;
        if (!(ctt > 0)) {
            return false;
        }
        const double cxt = sxt_ - st_ * sx_ / n_;
        const double cyt = syt_ - st_ * sy_ / n_;
        const double cxx = sxx_ - sx_ * sx_ / n_;
        const double cyy = syy_ - sy_ * sy_ / n_;
        const double residual =
            std::max(0.0, cxx - cxt * cxt / ctt) + std::max(0.0, cyy - cyt * cyt / ctt);
        velocity = {cxt / ctt, cyt / ctt};
        rms_residual = std::sqrt(residual / n_);
        return true;
    }

private:
    frame_point origin_;
    double n_ = 0, st_ = 0, stt_ = 0, sx_ = 0, sxx_ = 0, sxt_ = 0, sy_ = 0, syy_ = 0, syt_ = 0;
};

bool long_enough(const stroke_frames& frames, size_t first, size_t last, double min_ms,
                 int min_frames) {
    return static_cast<double>(last - first + 1) >= min_frames &&
           frames[last].t_ms - frames[first].t_ms >= min_ms;
}

}  // namespace

// Each start takes the longest stretch within the range from it. That end
// never moves back as the start moves on (dropping a frame cannot widen a
// range), so both ends walk forward once, and the ranges of the stretch
// come from the extremes of a sliding window: linear in the frames even
// where time stamps are equal and every start falls short of the time.
std::vector<stretch> still_stretches(const stroke_frames& frames, const figure_settings& settings,
                                     double pixel_density) {
    const double range_px = settings.still_range_cm * figure_density(settings, pixel_density);
    std::vector<stretch> found;
    window_extremes xs;
    window_extremes ys;
    size_t i = 0;
    size_t j = 0;  // frames [i, j] are in the window
    bool empty = true;
    while (i < frames.size()) {
        if (empty || j < i) {
            xs.clear();
            ys.clear();
            j = i;
            xs.push(i, frames[i].raw.x);
            ys.push(i, frames[i].raw.y);
            empty = false;
        } else {
            xs.drop_before(i);
            ys.drop_before(i);
        }
        while (j + 1 < frames.size()) {
            const vec p = frames[j + 1].raw;
            const vec new_low{std::min(xs.low(), p.x), std::min(ys.low(), p.y)};
            const vec new_high{std::max(xs.high(), p.x), std::max(ys.high(), p.y)};
            if (new_high.x - new_low.x > range_px || new_high.y - new_low.y > range_px) {
                break;
            }
            ++j;
            xs.push(j, p.x);
            ys.push(j, p.y);
        }
        if (long_enough(frames, i, j, settings.still_min_ms, settings.still_min_frames)) {
            found.push_back(stretch{i, j, {}, 0});
            i = j + 1;
            empty = true;
        } else {
            ++i;
        }
    }
    return found;
}

settled_stretch settled_part(const stroke_frames& frames, const stretch& still,
                             const figure_settings& settings, double pixel_density) {
    const double tolerance = settings.still_range_cm * figure_density(settings, pixel_density);
    const size_t middle = still.first + (still.last - still.first + 1) / 2;
    vec mean;
    for (size_t i = middle; i <= still.last; ++i) {
        mean = mean + frames[i].output;
    }
    mean = (1.0 / static_cast<double>(still.last - middle + 1)) * mean;
    settled_stretch s;
    s.last = still.last;
    s.first = still.last + 1;
    const auto near = [&](const vec& p) {
        return std::fabs(p.x - mean.x) <= tolerance && std::fabs(p.y - mean.y) <= tolerance;
    };
    while (s.first > still.first && near(frames[s.first - 1].output)) {
        --s.first;
    }
    s.settled =
        s.first <= s.last && static_cast<double>(s.last - s.first + 1) >= settings.still_min_frames;
    return s;
}

std::vector<still_part> still_parts(const stroke_frames& frames, const figure_settings& settings,
                                    double pixel_density) {
    std::vector<still_part> parts;
    for (const stretch& still : still_stretches(frames, settings, pixel_density)) {
        settled_stretch settled{still.first, still.last, true};
        if (settings.settling_apart) {
            settled = settled_part(frames, still, settings, pixel_density);
        }
        parts.push_back({still, settled});
    }
    return parts;
}

void stroke_stills::next_stroke(const std::vector<stroke_frames>& parts) {
    parts_ = &parts;
    found_.resize(parts.size());
    have_.assign(parts.size(), false);
}

const std::vector<still_part>& stroke_stills::of(size_t part) {
    if (!have_[part]) {
        found_[part] = still_parts((*parts_)[part], settings_, pixel_density_);
        have_[part] = true;
    }
    return found_[part];
}

std::vector<stretch> steady_stretches(const stroke_frames& frames, const figure_settings& settings,
                                      double pixel_density) {
    const double density = figure_density(settings, pixel_density);
    const double max_residual_px = settings.steady_max_residual_cm * density;
    const double min_speed_px_ms = settings.steady_min_speed_cm_s * density / 1000.0;
    const auto fits = [&](const line_fit& fit, vec& velocity) {
        double residual = 0;
        return fit.solve(velocity, residual) && residual <= max_residual_px &&
               length(velocity) >= min_speed_px_ms;
    };
    const bool exact = exact_window::usable(frames);
    std::vector<stretch> found;
    if (frames.empty()) {
        return found;
    }
    exact_window window(frames);

    size_t i = 0;
    // The shortest long-enough stretch from a start never ends before the
    // one from an earlier start (times never decrease): its end walks on.
    size_t shortest_end = 0;
    while (i < frames.size()) {
        size_t j = std::max(shortest_end, i);
        while (j < frames.size() &&
               !long_enough(frames, i, j, settings.steady_min_ms, settings.steady_min_frames)) {
            ++j;
        }
        if (j == frames.size()) {
            break;  // no later start can be long enough either
        }
        shortest_end = j;
        if (exact) {
            window.move_to(i, j);
            if (window.certainly_fails(max_residual_px, min_speed_px_ms)) {
                ++i;
                continue;
            }
        }
        line_fit fit(frames[i]);
        for (size_t k = i; k <= j; ++k) {
            fit.add(frames[k]);
        }
        vec velocity;
        if (!fits(fit, velocity)) {
            ++i;
            continue;
        }
        while (j + 1 < frames.size()) {
            line_fit longer = fit;
            longer.add(frames[j + 1]);
            vec longer_velocity;
            if (!fits(longer, longer_velocity)) {
                break;
            }
            fit = longer;
            velocity = longer_velocity;
            ++j;
        }
        const double speed = length(velocity);
        found.push_back(stretch{i, j, (1.0 / speed) * velocity, speed});
        i = j + 1;
    }
    return found;
}

}  // namespace workbench
