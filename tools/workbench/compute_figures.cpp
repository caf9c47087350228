#include "figure_accumulators.h"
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

namespace {

// One stroke's frames and the parts of it the library filtered; the
// figures see only the parts.
struct stroke_parts {
    std::vector<stroke_frames> whole{1};
    std::vector<stroke_frames> parts;

    void of(const stroke& s) {
        whole[0] = frames_of(s);
        parts = engaged_parts(whole);
    }
};

// Whether the other run's strokes match the run's frame for frame, as the
// cut of its frames by the run's engagement needs.
bool frames_match(const run& r, const run& other) {
    if (r.strokes.size() != other.strokes.size()) {
        return false;
    }
    for (size_t s = 0; s < r.strokes.size(); ++s) {
        if (frames_of(r.strokes[s]).size() != frames_of(other.strokes[s]).size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The figures are gathered stroke by stroke, so that only one stroke's
// frames are held at a time; the lag search goes over the strokes again
// for each pass it needs. The pools hold every value: the run is in
// memory already.
namespace {

// `other` gives stroke s of the run without the prediction, in order of s,
// when its strokes match the run's frame for frame; `whole_other` the whole
// run when they do not.
template <typename Other>
run_figures figures_of(const run& r, const figure_settings& settings, Other* other_at,
                       const run* whole_other) {
    run_figures f;
    f.counts = counts(r);
    f.engagement = engagement(r);
    f.has_prediction_stage = r.has_prediction_output;
    const size_t whole = static_cast<size_t>(-1);
    jitter_accumulator jitter(settings, r.pixel_density);
    lag_search lag(settings, r.pixel_density);
    prediction_accumulator output(error_series::output, settings, whole);
    prediction_accumulator raw(error_series::raw, settings, whole);
    prediction_accumulator stage(error_series::prediction_stage, settings, whole);
    prediction_accumulator other(error_series::other_output, settings, whole);
    prediction_jitter_accumulator prediction_jitter(settings, whole);
    overshoot_accumulator overshoot(settings, whole);
    const bool matched = other_at != nullptr;

    stroke_parts mine;
    stroke_parts theirs;
    std::vector<stroke_frames> other_parts;
    for (size_t s = 0; s < r.strokes.size(); ++s) {
        mine.of(r.strokes[s]);
        for (const stroke_frames& part : mine.parts) {
            jitter.add(part);
            lag.add(part);
            output.add(part);
            raw.add(part);
            if (f.has_prediction_stage) {
                stage.add(part);
            }
            prediction_jitter.add(part);
        }
        // Only a stroke the library followed to its end can overshoot its lift.
        const stroke_frames& frames = mine.whole[0];
        if (!frames.empty() && frames.back().engaged) {
            overshoot.add(frames);
        }
        if (matched) {
            theirs.whole[0] = frames_of((*other_at)(s));
            other_parts = engaged_parts(mine.whole, theirs.whole);
            for (size_t k = 0; k < mine.parts.size(); ++k) {
                other.add(mine.parts[k], &other_parts[k]);
            }
        }
    }
    while (lag.end_pass()) {
        for (const stroke& s : r.strokes) {
            mine.of(s);
            for (const stroke_frames& part : mine.parts) {
                lag.add(part);
            }
        }
    }

    f.jitter = jitter.result();
    f.lag = lag.result();
    output.result(f.error_output);
    f.prediction_on = f.error_output.samples > 0;
    raw.result(f.error_raw);
    if (f.has_prediction_stage) {
        stage.result(f.error_prediction_stage);
    }
    prediction_jitter.result(f.prediction_jitter);
    overshoot.result(f.overshoot);
    if (matched) {
        other.result(f.error_without_prediction);
    } else if (whole_other != nullptr) {
        // The strokes do not match: the figure is taken over the whole
        // runs' frames as they stand, which leaves it empty unless the
        // filtered parts happen to line up with the other run's strokes.
        const std::vector<stroke_frames> all = frames_of(r);
        const std::vector<stroke_frames> uncut = frames_of(*whole_other);
        f.error_without_prediction = prediction_error(
            engaged_parts(all), error_series::other_output, settings, &uncut);
    }
    f.has_without_prediction = f.error_without_prediction.samples > 0;
    return f;
}

}  // namespace

run_figures compute_figures(const run& r, const figure_settings& settings,
                            const run* without_prediction) {
    const auto at = [&](size_t s) -> const stroke& { return without_prediction->strokes[s]; };
    const bool matched = without_prediction != nullptr && frames_match(r, *without_prediction);
    return figures_of(r, settings, matched ? &at : nullptr, without_prediction);
}

run_figures compute_figures(const run& r, const figure_settings& settings,
                            stroke_reader& without_prediction) {
    // Whether the strokes match frame for frame: one pass over the other run.
    bool matched = without_prediction.restart() && without_prediction.strokes() == r.strokes.size();
    stroke theirs;
    for (size_t s = 0; matched && s < r.strokes.size(); ++s) {
        matched = without_prediction.next(theirs) &&
                  frames_of(r.strokes[s]).size() == frames_of(theirs).size();
    }
    if (!matched) {
        // Rare: the figure over the whole runs, as the other form takes it.
        run whole;
        without_prediction.restart();
        while (without_prediction.next(theirs)) {
            whole.strokes.push_back(theirs);
        }
        return compute_figures(r, settings, &whole);
    }
    without_prediction.restart();
    const auto at = [&](size_t) -> const stroke& {
        without_prediction.next(theirs);
        return theirs;
    };
    return figures_of(r, settings, &at, nullptr);
}

}  // namespace workbench
