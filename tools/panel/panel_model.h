// A touch panel's model: its report timing, its noise at rest and while
// moving, its coordinate step and density, as fitted from a recording
// (panel_fit.h) and as used to simulate strokes (synthetic_strokes.h).
// Lengths in panel pixels (the recording's coordinate units), times in
// milliseconds. A figure that could not be measured is NaN, written null.
#ifndef QUILLON_PANEL_PANEL_MODEL_H
#define QUILLON_PANEL_PANEL_MODEL_H

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace panel {

constexpr double not_measured = std::numeric_limits<double>::quiet_NaN();

// Noise of one axis: a first-order autoregressive process of marginal
// spread sigma and lag-1 correlation ar1 from one report to the next,
// before the coordinate is rounded to the panel's step.
struct axis_noise {
    double sigma = not_measured;
    double ar1 = not_measured;
};

// The spread of the raw points around a smooth fit while the finger moves
// at a speed within [low, high) cm/s.
struct moving_band {
    double low_cm_s = 0;
    double high_cm_s = 0;  // infinity for the last band
    double sigma = not_measured;
    size_t windows = 0;
};

struct panel_model {
    double density_px_per_cm = 146;
    std::string density_source = "assumed";  // "recording", "option" or "assumed"

    size_t intervals = 0;  // report intervals measured
    double interval_median_ms = not_measured;
    double interval_p5_ms = not_measured;
    double interval_p95_ms = not_measured;
    double drop_rate = 0;  // share of reports missing while the finger moves
    size_t drops = 0;      // reports missing

    axis_noise still_x;
    axis_noise still_y;
    size_t still_stretches = 0;
    size_t still_frames = 0;
    double still_duration_ms = 0;
    // RMS distance of the raw points from the line through each window of
    // 150 ms (at least 8 reports) of the still stretches
    double still_spread_px = not_measured;
    double spike_rate = 0;  // share of still reports with a spike
    double spike_amplitude_px = not_measured;

    std::vector<moving_band> moving;

    double step_x = 1;  // coordinate step (quantisation)
    double step_y = 1;

    // The positions the recording reached, where simulated strokes go.
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

// The raw range (cm, per axis) within which a resting finger on this panel
// stays: six times the larger axis's still noise, at least `least_cm`.
double still_range_cm(const panel_model& m, double least_cm);

// The model as a JSON object, one member a line.
std::string model_json(const panel_model& m);

// The model of a JSON document as model_json writes it. Members that are
// absent keep the defaults above; false with `line` and `error` when the
// document does not read or a member has the wrong type.
bool read_model(const std::string& document, panel_model& m, int& line, std::string& error);

}  // namespace panel

#endif
