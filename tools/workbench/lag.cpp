#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "figures.h"
#include "stretches.h"

namespace workbench {
namespace {

struct stroke_stretches {
    const stroke_frames* frames;
    std::vector<stretch> steady;
};

// Mean squared distance between the output and the raw path shifted by
// `shift_ms` (the raw point that much earlier), over the steady frames.
double misalignment(const std::vector<stroke_stretches>& all, double shift_ms) {
    double sum = 0;
    double n = 0;
    for (const stroke_stretches& s : all) {
        size_t after = 0;  // the shifted times only grow along a stroke
        for (const stretch& st : s.steady) {
            for (size_t i = st.first; i <= st.last; ++i) {
                const frame_point& f = (*s.frames)[i];
                const vec d = f.output - raw_at(*s.frames, f.t_ms - shift_ms, after);
                sum += dot(d, d);
                n += 1;
            }
        }
    }
    return sum / n;
}

}  // namespace

lag_figures lag(const std::vector<stroke_frames>& strokes, const figure_settings& settings,
                double pixel_density) {
    lag_figures l;
    std::vector<stroke_stretches> all;
    double trailing_sum = 0;
    for (const stroke_frames& frames : strokes) {
        stroke_stretches s{&frames, steady_stretches(frames, settings, pixel_density)};
        for (const stretch& st : s.steady) {
            ++l.stretches;
            l.frames += st.last - st.first + 1;
            l.duration_ms += frames[st.last].t_ms - frames[st.first].t_ms;
            for (size_t i = st.first; i <= st.last; ++i) {
                trailing_sum += dot(frames[i].raw - frames[i].output, st.direction);
            }
        }
        all.push_back(std::move(s));
    }
    if (l.frames == 0) {
        return l;
    }
    l.trailing_px = trailing_sum / static_cast<double>(l.frames);

    // The best of the shifts on the grid, coarse to fine: every tenth
    // shift first, then every shift around the best of those, walking on
    // while an edge of that window is still the best; then a parabola
    // through the best and its neighbours. On an error curve with one
    // valley this finds the grid's own minimum (the first, where several
    // are equal) with a fraction of the work.
    const double step = settings.lag_step_ms;
    const long steps = std::lround((settings.lag_max_shift_ms - settings.lag_min_shift_ms) / step);
    const size_t points = static_cast<size_t>(steps) + 1;
    std::vector<double> error(points);
    std::vector<bool> known(points, false);
    const auto error_at = [&](size_t k) {
        if (!known[k]) {
            error[k] =
                misalignment(all, settings.lag_min_shift_ms + static_cast<double>(k) * step);
            known[k] = true;
        }
        return error[k];
    };
    constexpr size_t coarse = 10;
    size_t best = 0;
    for (size_t k = 0;; k = std::min(k + coarse, points - 1)) {
        if (error_at(k) < error_at(best)) {
            best = k;
        }
        if (k == points - 1) {
            break;
        }
    }
    const size_t low = best > coarse ? best - coarse : 0;
    const size_t high = std::min(points - 1, best + coarse);
    best = low;
    for (size_t k = low; k <= high; ++k) {
        if (error_at(k) < error_at(best)) {
            best = k;
        }
    }
    // Equal errors: the earlier shift wins, as in a search of every shift.
    while (best > 0 && error_at(best - 1) <= error_at(best)) {
        --best;
    }
    while (best + 1 < points && error_at(best + 1) < error_at(best)) {
        ++best;
    }
    double shift = settings.lag_min_shift_ms + static_cast<double>(best) * step;
    if (best > 0 && best + 1 < points) {
        const double before = error_at(best - 1);
        const double after = error_at(best + 1);
        const double curvature = before - 2 * error_at(best) + after;
        if (curvature > 0) {
            shift += step * (before - after) / (2 * curvature);
        }
    }
    l.shift_ms = shift;
    return l;
}

}  // namespace workbench
