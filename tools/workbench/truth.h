// A stroke's true path (a truth CSV: "sec,usec,x,y", one row per true
// sample in time order, an empty line ending each stroke) and the figures
// of a run held against it: at rest, moving, and the prediction.
// docs/workbench.md defines each figure.
#ifndef QUILLON_WORKBENCH_TRUTH_H
#define QUILLON_WORKBENCH_TRUTH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workbench/frames.h"
#include "run_data/model.h"

namespace panel {

struct truth_point {
    double t_ms = 0;  // absolute, from the time stamps
    double x = 0;
    double y = 0;
};
using truth_stroke = std::vector<truth_point>;

// False with `line` and `error` when the text is not a truth CSV.
bool read_truth(const std::string& text, std::vector<truth_stroke>& out, int& line,
                std::string& error);

// The true position at t within a stroke: linear between samples, held at
// its ends.
workbench::vec truth_at(const truth_stroke& s, double t_ms);

// The true stroke whose time span holds t (within a millisecond); nullptr
// when none does.
const truth_stroke* truth_stroke_at(const std::vector<truth_stroke>& truth, double t_ms);

// The thresholds the figures are held against.
struct truth_thresholds {
    double rest_mm = 0.5;     // RMS distance of the output from the resting finger
    double across_mm = 1.0;   // 95th percentile of the distance across the true path
    double added_lag_ms = 6;  // output's lag minus the raw input's
};

struct distance_summary {
    size_t count = 0;
    double rms = 0;
    double mean = 0;
    double p95 = 0;
    double max = 0;
};

// One coordinate (the output, or the raw input) against the truth.
struct rest_side {
    distance_summary distance;  // of each rest frame from the true point, px
    double mean_offset_px = 0;  // per hold, |mean(coordinate - true point)|, weighted by frames
    size_t settled = 0;         // holds it settled in (within rest_mm to the hold's end)
    double settle_mean_ms = 0;  // time from the stop until it stays within rest_mm
    double settle_max_ms = 0;
    distance_summary stop_overshoot;  // per hold, the farthest past the rest point, px
};

struct band_lag {
    double low_cm_s = 0;
    double high_cm_s = 0;
    size_t frames = 0;
    double lag_ms = 0;
    double raw_lag_ms = 0;
};

struct prediction_side {
    distance_summary distance;  // of value - truth(t + L), px
    double along_mean_px = 0;   // signed, positive ahead
    distance_summary across;    // size of the part across the true movement
};

struct truth_figures {
    double density = 146;
    size_t frames = 0;             // engaged frames of the run
    size_t frames_with_truth = 0;  // of them, within a true stroke's time
    // At rest.
    size_t rest_frames = 0;
    size_t holds = 0;
    rest_side rest_output;
    rest_side rest_raw;
    // Moving.
    size_t moving_frames = 0;
    double lag_ms = 0;
    double raw_lag_ms = 0;
    distance_summary across_output;  // px, against the truth shifted by lag_ms
    distance_summary across_raw;     // px, against the truth shifted by raw_lag_ms
    std::vector<band_lag> bands;
    // Prediction: frames with the prediction on, against truth(t + L).
    double common_latency_ms = 0;  // 0: each frame's own latency
    size_t predicted_frames = 0;
    double min_latency_ms = 0;
    double max_latency_ms = 0;
    prediction_side prediction_output;
    prediction_side prediction_raw;
    distance_summary lift_overshoot_output;  // per stroke, px past the lift point
    distance_summary lift_overshoot_raw;
};

// A run's strokes (a stroke at a time) against the true strokes. With a
// common latency (above 0) every frame's prediction is scored against the
// truth that long after it, whether it predicted or not; otherwise the
// frames with the prediction on against their own latency. False when a
// stroke does not read.
bool truth_figures_of(workbench::stroke_reader& strokes, double density,
                      const std::vector<truth_stroke>& truth, truth_figures& out,
                      const truth_thresholds& thresholds = {}, double common_latency_ms = 0);

// The best shift s in [-40, 80] ms, in 0.1 ms steps, of the mean distance
// between the points p(t) and the truth at t - s: per frame its truth
// stroke, time and point.
struct shifted_point {
    const truth_stroke* truth;
    double t_ms;
    workbench::vec p;
};
double best_shift(const std::vector<shifted_point>& points);

// "--stats" lines, the "truth" JSON object, and the verdict lines.
std::string truth_table(const std::vector<std::string>& labels,
                        const std::vector<truth_figures>& figures, const std::string& truth_name,
                        const truth_thresholds& thresholds = {});
// The report's section: the verdicts, then the table.
std::string truth_html(const std::vector<std::string>& labels,
                       const std::vector<truth_figures>& figures, const std::string& truth_name,
                       const truth_thresholds& thresholds = {});
std::string truth_json(const truth_figures& f, const truth_thresholds& thresholds = {});
std::vector<std::string> truth_verdicts(const truth_figures& f,
                                        const truth_thresholds& thresholds = {});

}  // namespace panel

#endif
