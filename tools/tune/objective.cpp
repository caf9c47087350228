#include "tune/objective.h"

#include <cmath>

#include "workbench/stats_table.h"

namespace tune {

double lag_size_ms(const candidate_figures& f) {
    return f.lag.frames > 0 ? std::fabs(f.lag.shift_ms) : 0.0;
}

score score_of(const objective& o, const candidate_figures& f) {
    const double ratio = f.jitter.ratio_defined ? f.jitter.ratio : 0.0;
    const double lag = lag_size_ms(f);
    score s;
    s.jitter_measured = f.jitter.ratio_defined;
    if (o.weighted) {
        const double error = f.error.samples > 0 ? f.error.distance.mean : 0.0;
        s.value = o.jitter_weight * ratio + o.lag_weight * lag + o.error_weight * error;
        return s;
    }
    if (!s.jitter_measured) {
        s.feasible = false;
        s.value = lag;
        return s;
    }
    s.feasible = ratio <= o.jitter_target;
    s.value = s.feasible ? lag : ratio;
    s.tie = s.feasible ? ratio : lag;
    return s;
}

namespace {

// 0 within the target, 1 not measured, 2 above the target.
int standing(const score& s) {
    return s.feasible ? 0 : s.jitter_measured ? 2 : 1;
}

}  // namespace

bool better(const score& a, const score& b) {
    if (standing(a) != standing(b)) {
        return standing(a) < standing(b);
    }
    if (a.value != b.value) {
        return a.value < b.value;
    }
    return a.tie < b.tie;
}

std::string describe(const objective& o) {
    if (!o.weighted) {
        return "minimise |lag| in steady movement with jitter output/raw <= " +
               workbench::fixed(o.jitter_target, 2);
    }
    return "minimise " + workbench::fixed(o.jitter_weight, 3) + " x jitter output/raw + " +
           workbench::fixed(o.lag_weight, 3) + " x |lag| (ms) + " +
           workbench::fixed(o.error_weight, 3) + " x prediction error (px)";
}

}  // namespace tune
