// What the search minimises. By default the lag in steady movement, |best-
// aligning shift| in ms, among the records that keep the output's jitter on
// a resting finger at or below a share of the raw jitter; records above it
// are ranked by that share alone, so that the search first calms the
// resting finger and then removes the lag. Or a weighted sum of the jitter
// share, |lag| in ms and the prediction's mean error in px.
#ifndef QUILLON_TUNE_OBJECTIVE_H
#define QUILLON_TUNE_OBJECTIVE_H

#include <string>

#include "tune/evaluation.h"

namespace tune {

struct objective {
    bool weighted = false;
    double jitter_target = 0.7;  // output / raw RMS spread on still stretches
    double jitter_weight = 0;
    double lag_weight = 0;
    double error_weight = 0;
};

struct score {
    bool feasible = true;  // the jitter share is within the target (always, weighted)
    double value = 0;      // lower is better: |lag| when feasible, else the jitter share
    double tie = 0;        // between equal values: the other figure, jitter or |lag|
};

// A figure the recordings give no stretch for counts as 0: without still
// stretches every record meets the jitter target, without steady ones
// every record has no lag.
score score_of(const objective& o, const candidate_figures& f);

// a is strictly better than b: feasible before infeasible, then lower value,
// then lower tie, so that the best of the default objective always lies on
// the trade-off front.
bool better(const score& a, const score& b);

// One line for the user, e.g. "minimise |lag| with jitter output/raw <= 0.70".
std::string describe(const objective& o);

double lag_size_ms(const candidate_figures& f);

}  // namespace tune

#endif
