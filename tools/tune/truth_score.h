// A record's figures against the true path of simulated strokes, in the
// few numbers the search ranks and prints: each panel's run held against
// its truth (the workbench's truth figures), pooled over the panels in
// millimetres so that panels of different density weigh alike.
#ifndef QUILLON_TUNE_TRUTH_SCORE_H
#define QUILLON_TUNE_TRUTH_SCORE_H

#include <cstddef>
#include <vector>

#include "workbench/truth.h"

namespace tune {

// Trivially copyable: a child hands it over as bytes.
struct truth_summary {
    bool measured = false;  // some frame of a hold had its truth
    size_t rest_frames = 0;
    size_t holds = 0;
    double rest_rms_mm = 0;      // output's RMS distance from the resting finger
    double rest_max_mm = 0;      // its largest
    double rest_offset_mm = 0;   // per hold |mean offset|, weighted by frames
    double settle_ms = 0;        // mean time from a stop until it stays within 0.5 mm
    size_t unsettled = 0;        // holds it never settled in
    double raw_rest_rms_mm = 0;  // the raw input's, for comparison
    size_t moving_frames = 0;
    double added_lag_ms = 0;       // output's lag minus the raw input's, weighted by frames
    size_t lifts = 0;              // strokes whose lift-off overshoot was measured
    size_t stops = 0;              // holds whose stop overshoot was measured
    double lift_overshoot_mm = 0;  // mean distance past the lift point, per stroke
    double lift_overshoot_max_mm = 0;
    double stop_overshoot_mm = 0;  // mean distance past the rest point, per hold
    double stop_overshoot_max_mm = 0;
    // At a common latency: every frame's output against the truth that long
    // after it (mean, mm), the prediction on or not.
    size_t latency_frames = 0;
    double latency_error_mm = 0;
};

// One panel's figures, with the panel's density.
truth_summary summary_of(const panel::truth_figures& f);

// The panels' figures as one: RMS distances by their frames, offsets by
// rest frames, settle times by settled holds, lags by moving frames,
// overshoots by the strokes and holds they come from.
truth_summary pooled(const std::vector<truth_summary>& panels);

}  // namespace tune

#endif
