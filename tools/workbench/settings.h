// The thresholds and windows behind the quality figures. Lengths are given
// in centimetres on the panel and turned into pixels by the run's pixel
// density, so that one setting suits panels of any resolution.
#ifndef QUILLON_WORKBENCH_SETTINGS_H
#define QUILLON_WORKBENCH_SETTINGS_H

namespace workbench {

struct figure_settings {
    // The panel's pixels per centimetre that turn the lengths below into
    // pixels; 0: the run's device record's density.
    double density_px_per_cm = 0;

    // Still: the raw x range and the raw y range of the stretch are each at
    // most still_range_cm, over at least still_min_ms and still_min_frames.
    double still_range_cm = 0.05;
    double still_min_ms = 100;
    int still_min_frames = 5;
    // The settling after a stop is a figure of its own and left out of the
    // jitter, beside the rest offset (settled_part); off, the jitter covers
    // whole stretches and those figures are not made.
    bool settling_apart = false;

    // Steady: a straight line at constant velocity fits the raw frames of the
    // stretch within steady_max_residual_cm (RMS distance), at a speed of at
    // least steady_min_speed_cm_s, over at least steady_min_ms and
    // steady_min_frames.
    double steady_max_residual_cm = 0.03;
    double steady_min_speed_cm_s = 2;
    double steady_min_ms = 100;
    int steady_min_frames = 6;

    // Lag: the shifts tried, from lag_min_shift_ms to lag_max_shift_ms in
    // steps of lag_step_ms, the best refined by a parabola through it and
    // its neighbours.
    double lag_min_shift_ms = -50;
    double lag_max_shift_ms = 200;
    double lag_step_ms = 0.5;

    // Prediction: a movement shorter than this has no direction; the along
    // and across parts and the step directions leave such samples out.
    double direction_min_px = 1;

    // Overshoot: the last movement before the lift is looked for within
    // this time.
    double overshoot_window_ms = 50;
};

// The density the figures take for a run whose device record has
// `record_density`.
inline double figure_density(const figure_settings& s, double record_density) {
    return s.density_px_per_cm > 0 ? s.density_px_per_cm : record_density;
}

}  // namespace workbench

#endif
