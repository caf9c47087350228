#include "figure_accumulators.h"
#include "figures.h"

namespace workbench {

count_figures counts(const run& r) {
    count_figures c;
    c.events = r.events;
    c.position_events = r.position_events;
    c.changed_events = r.changed_events;
    c.strokes = r.strokes.size();
    for (const stroke& s : r.strokes) {
        c.samples += s.samples.size();
    }
    return c;
}

bool compute_figures(const run& totals, stroke_source& strokes, stroke_source* without_prediction,
                     const figure_settings& settings, run_figures& out) {
    run_figures f;
    f.counts = counts(totals);
    f.counts.strokes = 0;
    f.counts.samples = 0;
    jitter_accumulator jitter_sum(settings, totals.pixel_density);
    lag_search lag_sum(settings, totals.pixel_density);
    prediction_accumulator error_output(error_series::output, settings);
    prediction_accumulator error_raw(error_series::raw, settings);
    prediction_accumulator error_stage(error_series::prediction_stage, settings);
    prediction_accumulator error_without(error_series::other_output, settings);
    f.has_prediction_stage = totals.has_prediction_output;

    if (!strokes.restart() || (without_prediction != nullptr && !without_prediction->restart())) {
        return false;
    }
    stroke s;
    stroke other;
    while (strokes.next(s)) {
        ++f.counts.strokes;
        f.counts.samples += s.samples.size();
        const stroke_frames frames = frames_of(s);
        jitter_sum.add(frames);
        lag_sum.add(frames);
        error_output.add(frames);
        error_raw.add(frames);
        if (f.has_prediction_stage) {
            error_stage.add(frames);
        }
        if (without_prediction != nullptr) {
            if (without_prediction->next(other)) {
                const stroke_frames other_frames = frames_of(other);
                error_without.add(frames, &other_frames);
            } else {
                error_without.mismatch();
            }
        }
    }
    if (strokes.failed()) {
        return false;
    }
    if (without_prediction != nullptr) {
        if (without_prediction->next(other)) {
            error_without.mismatch();  // the other run has more strokes
        }
        if (without_prediction->failed()) {
            return false;
        }
    }
    // The lag search's later passes.
    while (lag_sum.end_pass()) {
        if (!strokes.restart()) {
            return false;
        }
        while (strokes.next(s)) {
            lag_sum.add(frames_of(s));
        }
        if (strokes.failed()) {
            return false;
        }
    }

    f.jitter = jitter_sum.result();
    f.lag = lag_sum.result();
    if (!error_output.result(f.error_output) || !error_raw.result(f.error_raw)) {
        return false;
    }
    f.prediction_on = f.error_output.samples > 0;
    if (f.has_prediction_stage && !error_stage.result(f.error_prediction_stage)) {
        return false;
    }
    if (without_prediction != nullptr) {
        if (!error_without.result(f.error_without_prediction)) {
            return false;
        }
        f.has_without_prediction = f.error_without_prediction.samples > 0;
    }
    out = f;
    return true;
}

run_figures compute_figures(const run& r, const figure_settings& settings,
                            const run* without_prediction) {
    held_strokes strokes(r);
    run_figures f;
    if (without_prediction != nullptr) {
        held_strokes other(*without_prediction);
        compute_figures(r, strokes, &other, settings, f);
    } else {
        compute_figures(r, strokes, nullptr, settings, f);
    }
    return f;
}

}  // namespace workbench
