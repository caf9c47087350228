/*
 * Turns one candidate's figures into a score and orders two scores, lower being better. score_of
 * takes the recording or the truth path by the objective's kind; both fill the same score, and
 * better compares its fields from the coarse class down to the tie. Two scores compare
 * meaningfully only under the same objective, because value holds ms, a ratio, mm or a weighted
 * sum depending on the case.
 */
#include "tune/objective.h"

#include <cmath>

#include "workbench/stats_table.h"

namespace tune {

double lag_size_ms(const candidate_figures& f) {
    return f.lag.frames > 0 ? std::fabs(f.lag.shift_ms) : 0.0;
}

// Until a reference is set everything passes. The slack loosens the overshoots alone: with 0.1 and
// a reference of 2 mm, 2.1 mm passes and 2.3 mm does not, while added lag gets no slack.
bool within_bounds(const objective& o, const truth_summary& t) {
    if (!o.bounded) return true;
    const truth_summary& r = o.reference;
    const double most = 1 + o.overshoot_slack;
    return t.added_lag_ms <= r.added_lag_ms &&
           (o.allow_overshoot || (t.lift_overshoot_mm <= most * r.lift_overshoot_mm &&
                                  t.stop_overshoot_mm <= most * r.stop_overshoot_mm));
}

namespace {

score truth_score_of(const objective& o, const truth_summary& t) {
    score s;
    s.jitter_measured = t.measured;
    if (!t.measured) {
        s.feasible = false;
        s.truth_standing = 3;
        return s;
    }
    const bool bounded = within_bounds(o, t);
    // The limit is a share of the reference's rest distance, e.g. 0.8 x 0.5 = 0.4 mm, so without a
    // reference no record is feasible; measured ones then stand at 1 and rank by rest distance.
    s.feasible = bounded && o.bounded && t.rest_rms_mm <= o.rest_target * o.reference.rest_rms_mm;
    s.truth_standing = s.feasible ? 0 : bounded ? 1 : 2;
    s.value = s.feasible ? t.added_lag_ms : t.rest_rms_mm;
    s.tie = s.feasible ? t.rest_rms_mm : t.added_lag_ms;
    return s;
}

}  // namespace

score score_of(const objective& o, const candidate_figures& f) {
    if (o.kind == objective_kind::truth) {
        return truth_score_of(o, f.truth);
    }
    const double ratio = f.jitter.ratio_defined ? f.jitter.ratio : 0.0;
    const double lag = lag_size_ms(f);
    score s;
    s.jitter_measured = f.jitter.ratio_defined;
    // A weighted score stays feasible even with unmeasured jitter, which adds 0 to the sum.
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
    // With a target of 0.7, ratio 0.65 and lag 4 give value 4, tie 0.65; ratio 0.8 gives value
    // 0.8, tie 4.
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
    // Recording scores all carry -1 here and fall through to the next test.
    if (a.truth_standing != b.truth_standing) {
        return a.truth_standing < b.truth_standing;
    }
    if (standing(a) != standing(b)) {
        return standing(a) < standing(b);
    }
    if (a.value != b.value) {
        return a.value < b.value;
    }
    return a.tie < b.tie;
}

std::string describe(const objective& o) {
    if (o.kind == objective_kind::truth) {
        std::string text =
            "on simulated strokes against their true path: the output's RMS "
            "distance from the resting finger within " +
            workbench::fixed(o.rest_target, 2) + " of the start's";
        if (o.bounded) {
            text += " (" + workbench::fixed(o.rest_target * o.reference.rest_rms_mm, 3) + " mm)";
        }
        text += ", then the least added lag; added lag";
        text += o.allow_overshoot ? "" : " and overshoot at lift-off and at stops";
        return text + " no worse than the start's";
    }
    if (!o.weighted) {
        return "minimise |lag| in steady movement with jitter output/raw <= " +
               workbench::fixed(o.jitter_target, 2);
    }
    return "minimise " + workbench::fixed(o.jitter_weight, 3) + " x jitter output/raw + " +
           workbench::fixed(o.lag_weight, 3) + " x |lag| (ms) + " +
           workbench::fixed(o.error_weight, 3) + " x prediction error (px)";
}

}  // namespace tune
