#include "figures.h"

namespace workbench {

count_figures counts(const run& r) {
    count_figures c;
    c.events = r.events;
    c.position_events = r.position_events;
    c.changed_events = r.changed_events;
    c.other_device_events = r.other_device_events;
    c.pixel_density = r.pixel_density;
    c.recorded_density = r.recorded_density;
    c.strokes = r.strokes.size();
    for (const stroke& s : r.strokes) {
        c.samples += s.samples.size();
    }
    return c;
}

run_figures compute_figures(const run& r, const figure_settings& settings,
                            const run* without_prediction) {
    run_figures f;
    const std::vector<stroke_frames> all = frames_of(r);
    const std::vector<stroke_frames> strokes = engaged_parts(all);
    f.counts = counts(r);
    f.engagement = engagement(r);
    f.jitter = jitter(strokes, settings, r.pixel_density);
    f.lag = lag(strokes, settings, r.pixel_density);
    f.error_output = prediction_error(strokes, error_series::output, settings);
    f.prediction_on = f.error_output.samples > 0;
    f.error_raw = prediction_error(strokes, error_series::raw, settings);
    f.prediction_jitter = prediction_jitter(strokes, settings);
    // Only a stroke the library followed to its end can overshoot its lift.
    std::vector<stroke_frames> followed_to_lift;
    for (const stroke_frames& s : all) {
        if (!s.empty() && s.back().engaged) {
            followed_to_lift.push_back(s);
        }
    }
    f.overshoot = overshoot(followed_to_lift, settings);
    f.has_prediction_stage = r.has_prediction_output;
    if (f.has_prediction_stage) {
        f.error_prediction_stage =
            prediction_error(strokes, error_series::prediction_stage, settings);
    }
    if (without_prediction != nullptr) {
        const std::vector<stroke_frames> other =
            engaged_parts(all, frames_of(*without_prediction));
        f.error_without_prediction =
            prediction_error(strokes, error_series::other_output, settings, &other);
        f.has_without_prediction = f.error_without_prediction.samples > 0;
    }
    return f;
}

}  // namespace workbench
