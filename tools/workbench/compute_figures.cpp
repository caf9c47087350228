#include "workbench/figure_accumulators.h"
#include "workbench/figures.h"

namespace workbench {

namespace {

// The run's counts without its strokes, which the pass over them adds.
count_figures header_counts(const run& r) {
    count_figures c;
    c.events = r.events;
    c.position_events = r.position_events;
    c.changed_events = r.changed_events;
    c.other_device_events = r.other_device_events;
    c.pixel_density = r.pixel_density;
    c.recorded_density = r.recorded_density;
    return c;
}

}  // namespace

count_figures counts(const run& r) {
    count_figures c = header_counts(r);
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

// Reads every stroke of `strokes` into one run.
bool read_whole(stroke_reader& strokes, run& whole) {
    if (!strokes.restart()) {
        return false;
    }
    whole.strokes.clear();
    stroke s;
    for (uint64_t i = 0; i < strokes.strokes(); ++i) {
        if (!strokes.next(s)) {
            return false;
        }
        whole.strokes.push_back(s);
    }
    return true;
}

}  // namespace

// The figures are gathered stroke by stroke, so that only one stroke's
// frames are held at a time; the lag search goes over the strokes again
// for each pass it needs. The run without the prediction is read beside
// the run, stroke for stroke: its figure needs its strokes to match the
// run's frame for frame.
bool compute_figures(const run& header, stroke_reader& strokes, const figure_settings& settings,
                     stroke_reader* without_prediction, size_t pool_block, run_figures& out) {
    run_figures f;
    f.engagement.startup_failure = header.startup_failure;
    f.has_prediction_stage = header.has_prediction_output;
    jitter_accumulator jitter(settings, header.pixel_density);
    lag_search lag(settings, header.pixel_density);
    prediction_accumulator output(error_series::output, settings, pool_block);
    prediction_accumulator raw(error_series::raw, settings, pool_block);
    prediction_accumulator stage(error_series::prediction_stage, settings, pool_block);
    prediction_accumulator other(error_series::other_output, settings, pool_block);
    prediction_jitter_accumulator prediction_jitter(settings, pool_block);
    overshoot_accumulator overshoot(settings, pool_block);
    stroke_reader* const theirs_from = without_prediction;
    bool matched = theirs_from != nullptr && theirs_from->restart() &&
                   theirs_from->strokes() == strokes.strokes();

    const uint64_t count = strokes.strokes();
    stroke s;
    stroke their_stroke;
    stroke_parts mine;
    stroke_parts theirs;
    std::vector<stroke_frames> other_parts;
    size_t strokes_seen = 0;
    size_t samples_seen = 0;
    if (!strokes.restart()) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        if (!strokes.next(s)) {
            return false;
        }
        ++strokes_seen;
        samples_seen += s.samples.size();
        add_engagement(f.engagement, s);
        mine.of(s);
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
            matched = theirs_from->next(their_stroke);
            if (matched) {
                theirs.whole[0] = frames_of(their_stroke);
                matched = theirs.whole[0].size() == frames.size();
            }
            if (matched) {
                other_parts = engaged_parts(mine.whole, theirs.whole);
                for (size_t k = 0; k < mine.parts.size(); ++k) {
                    other.add(mine.parts[k], &other_parts[k]);
                }
            }
        }
    }
    f.counts = header_counts(header);
    f.counts.strokes = strokes_seen;
    f.counts.samples = samples_seen;
    while (lag.end_pass()) {
        if (!strokes.restart()) {
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            if (!strokes.next(s)) {
                return false;
            }
            mine.of(s);
            for (const stroke_frames& part : mine.parts) {
                lag.add(part);
            }
        }
    }

    f.jitter = jitter.result();
    f.lag = lag.result();
    bool kept = output.result(f.error_output);
    f.prediction_on = f.error_output.samples > 0;
    kept = raw.result(f.error_raw) && kept;
    if (f.has_prediction_stage) {
        kept = stage.result(f.error_prediction_stage) && kept;
    }
    kept = prediction_jitter.result(f.prediction_jitter) && kept;
    kept = overshoot.result(f.overshoot) && kept;
    if (matched) {
        kept = other.result(f.error_without_prediction) && kept;
    } else if (theirs_from != nullptr) {
        // The strokes do not match: the figure is taken over the whole
        // runs' frames as they stand, which leaves it empty unless the
        // filtered parts happen to line up with the other run's strokes.
        // Rare (both runs split the same raw stream), so both are read
        // whole for it.
        run mine_whole;
        run theirs_whole;
        if (!read_whole(strokes, mine_whole) || !read_whole(*theirs_from, theirs_whole)) {
            return false;
        }
        const std::vector<stroke_frames> all = frames_of(mine_whole);
        const std::vector<stroke_frames> uncut = frames_of(theirs_whole);
        f.error_without_prediction = prediction_error(
            engaged_parts(all), error_series::other_output, settings, &uncut);
    }
    f.has_without_prediction = f.error_without_prediction.samples > 0;
    out = f;
    return kept;
}

namespace {

// The run is in memory already: the pools hold every value.
constexpr size_t whole_pool = static_cast<size_t>(-1);

}  // namespace

run_figures compute_figures(const run& r, const figure_settings& settings,
                            const run* without_prediction) {
    run_strokes mine(r);
    run_figures f;
    if (without_prediction != nullptr) {
        run_strokes theirs(*without_prediction);
        compute_figures(r, mine, settings, &theirs, whole_pool, f);
    } else {
        compute_figures(r, mine, settings, nullptr, whole_pool, f);
    }
    return f;
}

run_figures compute_figures(const run& r, const figure_settings& settings,
                            stroke_reader& without_prediction) {
    run_strokes mine(r);
    run_figures f;
    compute_figures(r, mine, settings, &without_prediction, whole_pool, f);
    return f;
}

}  // namespace workbench
