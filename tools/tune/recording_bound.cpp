/*
 * Reduces a run's figures to three values, each with a flag that says whether it was measured, and
 * holds a candidate's values against the start's. One function gives the reasons a candidate is
 * beyond the bound, the other puts the bound into words; both pass over a value whose flag is off.
 */
#include "tune/recording_bound.h"

#include <cmath>

#include "workbench/stats_table.h"

namespace tune {
namespace {

std::string joined(const std::string& a, const std::string& b) {
    return a.empty() ? b : b.empty() ? a : a + ", " + b;
}

}  // namespace

recording_bound_figures bound_figures_of(const workbench::run_figures& f) {
    recording_bound_figures b;
    b.jitter_measured = f.jitter.ratio_defined;
    b.jitter = f.jitter.ratio;
    b.lag_measured = f.lag.frames > 0;
    // The shift can go either way and only its size is bounded, so -0.8 and 0.8 ms count alike.
    b.lag_ms = std::fabs(f.lag.shift_ms);
    b.overshoot_measured = f.overshoot.strokes > 0;
    b.overshoot_px = f.overshoot.distance.mean;
    return b;
}

std::string beyond_recording_bound(const recording_bound_figures& start,
                                   const recording_bound_figures& f) {
    using workbench::fixed;
    std::string why;
    // Both runs must have the figure, and the test is strict, so equalling the start passes.
    if (start.jitter_measured && f.jitter_measured && f.jitter > start.jitter) {
        why = joined(why, "jitter " + fixed(f.jitter, 3) + " above " + fixed(start.jitter, 3));
    }
    // A start at 0.34 ms gives a limit of 0.84: a candidate at 0.80 passes, one at 1.54 does not.
    const double most_lag = start.lag_ms + held_recording_lag_slack_ms;
    if (start.lag_measured && f.lag_measured && f.lag_ms > most_lag) {
        why = joined(why, "lag " + fixed(f.lag_ms, 2) + " ms above " + fixed(most_lag, 2));
    }
    if (start.overshoot_measured && f.overshoot_measured && f.overshoot_px > start.overshoot_px) {
        why = joined(why, "lift-off overshoot " + fixed(f.overshoot_px, 2) + " px above " +
                              fixed(start.overshoot_px, 2));
    }
    return why;
}

std::string describe_recording_bound(const recording_bound_figures& start) {
    using workbench::fixed;
    std::string text;
    std::string missing;
    // Only the start's flags are looked at, so a figure that just the candidate lacks is still
    // listed as a limit.
    if (start.jitter_measured) {
        text += "  jitter no worse than the start's " + fixed(start.jitter, 3) + "\n";
    } else {
        missing = joined(missing, "jitter");
    }
    if (start.lag_measured) {
        text += "  |lag| no more than " + fixed(held_recording_lag_slack_ms, 1) +
                " ms above the start's " + fixed(start.lag_ms, 2) + " ms\n";
    } else {
        missing = joined(missing, "lag");
    }
    if (start.overshoot_measured) {
        text += "  mean lift-off overshoot no worse than the start's " +
                fixed(start.overshoot_px, 2) + " px\n";
    } else {
        missing = joined(missing, "lift-off overshoot");
    }
    if (!missing.empty()) {
        text += "  not measured there, so not bounding: " + missing + "\n";
    }
    return text;
}

}  // namespace tune
