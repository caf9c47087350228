// What the search minimises. By default the lag in steady movement, |best-
// aligning shift| in ms, among the records that keep the output's jitter on
// a resting finger at or below a share of the raw jitter; records above it
// are ranked by that share alone, so that the search first calms the
// resting finger and then removes the lag. A record whose jitter could not
// be measured (the recordings hold no still stretch) meets no target: it
// ranks by its lag alone, after the records within the target and before
// those above it. Or a weighted sum of the jitter share, |lag| in ms and
// the prediction's mean error in px, of the figures that were measured.
//
// Or, on strokes with a true path, the truth objective: the output's RMS
// distance from the resting finger within a share of the start record's,
// then the least added lag in movement; a record whose added lag, or mean
// overshoot at lift-off or at a stop, is above the start's is out of
// bounds and ranks after every record within them (the overshoots count
// unless allowed). Records outside the rest target are ranked by the rest
// distance, records out of bounds by the rest distance too.
#ifndef QUILLON_TUNE_OBJECTIVE_H
#define QUILLON_TUNE_OBJECTIVE_H

#include <string>

#include "tune/evaluation.h"

namespace tune {

enum class objective_kind { recording, truth };

struct objective {
    objective_kind kind = objective_kind::recording;
    bool weighted = false;
    double jitter_target = 0.7;  // output / raw RMS spread on still stretches
    double jitter_weight = 0;
    double lag_weight = 0;
    double error_weight = 0;
    // The truth objective: the rest target as a share of the start's RMS
    // distance, and the bounds, which hold once `reference` (the start's
    // figures) is set.
    double rest_target = 0.8;
    bool allow_overshoot = false;
    // The share by which the overshoots may exceed the reference's: 0 on
    // the searched strokes; on the held-out strokes the means of a few
    // dozen lifts and stops vary by some 5 to 10 % from one seed to another.
    double overshoot_slack = 0;
    bool bounded = false;
    truth_summary reference;
};

struct score {
    bool jitter_measured = true;  // the recordings gave a jitter share
    bool feasible =
        true;  // the jitter share was measured and is within the target (always, weighted)
    double value =
        0;           // lower is better: |lag| when feasible or not measured, else the jitter share
    double tie = 0;  // between equal values: the other figure, jitter or |lag|
    // The truth objective's standing, ranked first: 0 within the bounds and
    // the rest target, 1 within the bounds, 2 out of bounds, 3 not measured.
    int truth_standing = -1;
};

// The truth objective's bounds: added lag and (unless allowed) the mean
// overshoots no worse than the reference's.
bool within_bounds(const objective& o, const truth_summary& t);

// Without steady stretches every record has no lag; without a jitter share
// a record is ranked by its lag (and, weighted, by its other figures).
score score_of(const objective& o, const candidate_figures& f);

// a is strictly better than b: within the target, then not measured, then
// above it; then lower value, then lower tie, so that the best of the
// default objective always lies on the trade-off front when the jitter was
// measured.
bool better(const score& a, const score& b);

// One line for the user, e.g. "minimise |lag| with jitter output/raw <= 0.70".
// The truth objective's target is given in mm once the reference is set.
std::string describe(const objective& o);

double lag_size_ms(const candidate_figures& f);

}  // namespace tune

#endif
