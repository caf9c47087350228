#include <algorithm>
#include <cmath>
#include <vector>

#include "figure_accumulators.h"
#include "figures.h"
#include "stretches.h"

namespace workbench {
namespace {

// Every tenth shift is measured first.
constexpr size_t coarse = 10;

}  // namespace

// The search measures, for each shift of the grid it needs, the mean
// squared distance between the output and the raw path shifted by it (the
// raw point that much earlier) over the steady frames of every stroke. It
// goes coarse to fine: every tenth shift first, then every shift around
// the best of those, walking on while an edge of what was measured is
// still the best; then a parabola through the best and its neighbours. On
// an error curve with one valley this finds the grid's own minimum (the
// first, where several are equal) with a fraction of the work; each sum
// adds the same terms in the same order as a search of every shift.
lag_search::lag_search(const figure_settings& settings, double pixel_density)
    : settings_(settings), pixel_density_(pixel_density) {
    const long steps = std::lround((settings.lag_max_shift_ms - settings.lag_min_shift_ms) /
                                   settings.lag_step_ms);
    points_ = static_cast<size_t>(steps) + 1;
    sum_.assign(points_, 0);
    n_.assign(points_, 0);
    known_.assign(points_, false);
    for (size_t k = 0;; k = std::min(k + coarse, points_ - 1)) {
        wanted_.push_back(k);
        if (k == points_ - 1) {
            break;
        }
    }
}

double lag_search::shift_of(size_t k) const {
    return settings_.lag_min_shift_ms + static_cast<double>(k) * settings_.lag_step_ms;
}

void lag_search::add(const stroke_frames& frames) {
    const std::vector<stretch> steady = steady_stretches(frames, settings_, pixel_density_);
    if (first_pass_) {
        for (const stretch& st : steady) {
            ++l_.stretches;
            l_.frames += st.last - st.first + 1;
            l_.duration_ms += frames[st.last].t_ms - frames[st.first].t_ms;
            for (size_t i = st.first; i <= st.last; ++i) {
                trailing_sum_ += dot(frames[i].raw - frames[i].output, st.direction);
            }
        }
    }
    for (size_t k : wanted_) {
        const double shift_ms = shift_of(k);
        double& sum = sum_[k];
        double& n = n_[k];
        size_t after = 0;  // the shifted times only grow along a stroke
        for (const stretch& st : steady) {
            for (size_t i = st.first; i <= st.last; ++i) {
                const frame_point& f = frames[i];
                const vec d = f.output - raw_at(frames, f.t_ms - shift_ms, after);
                sum += dot(d, d);
                n += 1;
            }
        }
    }
}

bool lag_search::settle(size_t& best) {
    wanted_.clear();
    const auto error = [&](size_t k) { return sum_[k] / n_[k]; };
    const auto need = [&](size_t from, size_t to) {  // both included
        for (size_t k = from; k <= to; ++k) {
            if (!known_[k]) {
                wanted_.push_back(k);
            }
        }
    };
    best = 0;
    for (size_t k = 0;; k = std::min(k + coarse, points_ - 1)) {
        if (error(k) < error(best)) {
            best = k;
        }
        if (k == points_ - 1) {
            break;
        }
    }
    const size_t low = best > coarse ? best - coarse : 0;
    const size_t high = std::min(points_ - 1, best + coarse);
    need(low, high);
    if (!wanted_.empty()) {
        return false;
    }
    best = low;
    for (size_t k = low; k <= high; ++k) {
        if (error(k) < error(best)) {
            best = k;
        }
    }
    // Equal errors: the earlier shift wins, as in a search of every shift.
    while (best > 0) {
        if (!known_[best - 1]) {
            need(best > coarse ? best - coarse : 0, best - 1);
            return false;
        }
        if (!(error(best - 1) <= error(best))) {
            break;
        }
        --best;
    }
    while (best + 1 < points_) {
        if (!known_[best + 1]) {
            need(best + 1, std::min(points_ - 1, best + coarse));
            return false;
        }
        if (!(error(best + 1) < error(best))) {
            break;
        }
        ++best;
    }
    return true;
}

bool lag_search::end_pass() {
    for (size_t k : wanted_) {
        known_[k] = true;
    }
    wanted_.clear();
    if (first_pass_) {
        first_pass_ = false;
        if (l_.frames == 0) {
            return false;
        }
        l_.trailing_px = trailing_sum_ / static_cast<double>(l_.frames);
    }
    size_t best = 0;
    if (!settle(best)) {
        return true;
    }
    const auto error = [&](size_t k) { return sum_[k] / n_[k]; };
    const double step = settings_.lag_step_ms;
    double shift = shift_of(best);
    if (best > 0 && best + 1 < points_) {
        const double before = error(best - 1);
        const double after = error(best + 1);
        const double curvature = before - 2 * error(best) + after;
        if (curvature > 0) {
            shift += step * (before - after) / (2 * curvature);
        }
    }
    l_.shift_ms = shift;
    return false;
}

lag_figures lag(const std::vector<stroke_frames>& strokes, const figure_settings& settings,
                double pixel_density) {
    lag_search search(settings, pixel_density);
    do {
        for (const stroke_frames& frames : strokes) {
            search.add(frames);
        }
    } while (search.end_pass());
    return search.result();
}

}  // namespace workbench
