// The held-out recordings' own bound on the truth objective's choice: a
// record chosen on simulated strokes must not do worse than the start on
// the held-out recordings themselves, by the figures the recording
// objective measures there (jitter on still stretches, |lag| in steady
// movement, overshoot at lift-off). A figure the recordings do not give
// (no still stretch, no steady stretch, no lift after a movement) bounds
// nothing.
#ifndef QUILLON_TUNE_RECORDING_BOUND_H
#define QUILLON_TUNE_RECORDING_BOUND_H

#include <string>

#include "workbench/figures.h"

namespace tune {

// The |lag| on the held-out recordings may exceed the start's by this much:
// a lag from a few steady stretches moves by a fraction of a frame.
constexpr double held_recording_lag_slack_ms = 0.5;

struct recording_bound_figures {
    bool jitter_measured = false;
    double jitter = 0;  // output / raw
    bool lag_measured = false;
    double lag_ms = 0;  // |best-aligning shift|
    bool overshoot_measured = false;
    double overshoot_px = 0;  // mean at lift-off
};

recording_bound_figures bound_figures_of(const workbench::run_figures& f);

// Why `f` is beyond the bound the start's figures set, e.g. "lag 1.54 ms
// above 0.84"; empty when it is within it.
std::string beyond_recording_bound(const recording_bound_figures& start,
                                   const recording_bound_figures& f);

// The bound in words, a figure a line, with the start's figures, and the
// figures that were not measured (which bound nothing).
std::string describe_recording_bound(const recording_bound_figures& start);

}  // namespace tune

#endif
