#include <memory>
#include <system_error>
#include <thread>

#include "figure_accumulators.h"
#include "figures.h"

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

namespace {

// The accumulators of a run's figures, in groups that each take the
// strokes in order from a reader of their own: the rest (engagement,
// counts, jitter, prediction jitter, overshoot), the lag search (which
// goes over the strokes again for each pass it needs), and the errors of
// the output, of the raw path, of the prediction stage and without the
// prediction (which reads the other run beside), one group each (their
// values are sorted for the summaries: the dear part). A group sums exactly
// as it would with the others beside it, so the groups may run one after
// another or side by side.
enum group : unsigned {
    rest_group = 1,
    lag_group = 2,
    output_group = 4,
    raw_group = 8,
    stage_group = 16,
    other_group = 32,
};

struct gathering {
    gathering(const run& header, const figure_settings& settings, size_t pool_block)
        : jitter(settings, header.pixel_density),
          lag(settings, header.pixel_density),
          output(error_series::output, settings, pool_block),
          raw(error_series::raw, settings, pool_block),
          stage(error_series::prediction_stage, settings, pool_block),
          other(error_series::other_output, settings, pool_block),
          prediction_jitter(settings, pool_block),
          overshoot(settings, pool_block) {}

    jitter_accumulator jitter;
    lag_search lag;
    prediction_accumulator output;
    prediction_accumulator raw;
    prediction_accumulator stage;
    prediction_accumulator other;
    prediction_jitter_accumulator prediction_jitter;
    overshoot_accumulator overshoot;
};

struct group_outcome {
    bool read = true;  // every stroke read back
    bool kept = true;  // every pooled value kept
};

// The groups' strokes and results. `theirs_from` (the run without the
// prediction) is read by the group of the error without the prediction.
group_outcome gather(const run& header, stroke_reader& strokes, stroke_reader* theirs_from,
                     const figure_settings& settings, unsigned groups, gathering& g,
                     run_figures& f) {
    group_outcome done;
    const bool rest = (groups & rest_group) != 0;
    const bool others = (groups & other_group) != 0;
    const bool lags = (groups & lag_group) != 0;
    const bool outputs = (groups & output_group) != 0;
    const bool raws = (groups & raw_group) != 0;
    const bool stages = (groups & stage_group) != 0 && f.has_prediction_stage;
    bool matched = others && theirs_from != nullptr && theirs_from->restart() &&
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
        done.read = false;
        return done;
    }
    for (uint64_t i = 0; i < count; ++i) {
        if (!strokes.next(s)) {
            done.read = false;
            return done;
        }
        if (rest) {
            ++strokes_seen;
            samples_seen += s.samples.size();
            add_engagement(f.engagement, s);
        }
        mine.of(s);
        for (const stroke_frames& part : mine.parts) {
            if (rest) {
                g.jitter.add(part);
                g.prediction_jitter.add(part);
            }
            if (lags) {
                g.lag.add(part);
            }
            if (outputs) {
                g.output.add(part);
            }
            if (raws) {
                g.raw.add(part);
            }
            if (stages) {
                g.stage.add(part);
            }
        }
        // Only a stroke the library followed to its end can overshoot its lift.
        const stroke_frames& frames = mine.whole[0];
        if (rest && !frames.empty() && frames.back().engaged) {
            g.overshoot.add(frames);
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
                    g.other.add(mine.parts[k], &other_parts[k]);
                }
            }
        }
    }
    if (lags) {
        while (g.lag.end_pass()) {
            if (!strokes.restart()) {
                done.read = false;
                return done;
            }
            for (uint64_t i = 0; i < count; ++i) {
                if (!strokes.next(s)) {
                    done.read = false;
                    return done;
                }
                mine.of(s);
                for (const stroke_frames& part : mine.parts) {
                    g.lag.add(part);
                }
            }
        }
        f.lag = g.lag.result();
    }
    if (outputs) {
        done.kept = g.output.result(f.error_output) && done.kept;
        f.prediction_on = f.error_output.samples > 0;
    }
    if (raws) {
        done.kept = g.raw.result(f.error_raw) && done.kept;
    }
    if (stages) {
        done.kept = g.stage.result(f.error_prediction_stage) && done.kept;
    }
    if (rest) {
        f.counts = header_counts(header);
        f.counts.strokes = strokes_seen;
        f.counts.samples = samples_seen;
        f.jitter = g.jitter.result();
        done.kept = g.prediction_jitter.result(f.prediction_jitter) && done.kept;
        done.kept = g.overshoot.result(f.overshoot) && done.kept;
    }
    if (!others) {
        return done;
    }
    if (matched) {
        done.kept = g.other.result(f.error_without_prediction) && done.kept;
    } else if (theirs_from != nullptr) {
        // The strokes do not match: the figure is taken over the whole
        // runs' frames as they stand, which leaves it empty unless the
        // filtered parts happen to line up with the other run's strokes.
        // Rare (both runs split the same raw stream), so both are read
        // whole for it.
        run mine_whole;
        run theirs_whole;
        if (!read_whole(strokes, mine_whole) || !read_whole(*theirs_from, theirs_whole)) {
            done.read = false;
            return done;
        }
        const std::vector<stroke_frames> all = frames_of(mine_whole);
        const std::vector<stroke_frames> uncut = frames_of(theirs_whole);
        f.error_without_prediction = prediction_error(
            engaged_parts(all), error_series::other_output, settings, &uncut);
    }
    f.has_without_prediction = f.error_without_prediction.samples > 0;
    return done;
}

}  // namespace

// The figures are gathered stroke by stroke, so that only one stroke's
// frames are held at a time (per group). When the readers can be cloned
// the lag search and each error read the strokes on a thread of their own
// beside the rest; otherwise the groups go over the strokes together.
bool compute_figures(const run& header, stroke_reader& strokes, const figure_settings& settings,
                     stroke_reader* without_prediction, size_t pool_block, run_figures& out) {
    run_figures f;
    f.engagement.startup_failure = header.startup_failure;
    f.has_prediction_stage = header.has_prediction_output;
    gathering g(header, settings, pool_block);

    // The groups but the rest on threads of their own, each with its own
    // reader; those that get none (a reader that cannot be cloned, a
    // thread that cannot start) go over the strokes with the rest.
    const unsigned apart[] = {lag_group, output_group, raw_group, stage_group, other_group};
    constexpr size_t groups_apart = sizeof apart / sizeof apart[0];
    std::unique_ptr<stroke_reader> readers[groups_apart];
    std::unique_ptr<stroke_reader> without_reader;  // the other group's
    group_outcome outcomes[groups_apart];
    std::thread threads[groups_apart];
    unsigned with_rest = rest_group;
    for (size_t k = 0; k < groups_apart; ++k) {
        if ((apart[k] == stage_group && !f.has_prediction_stage) ||
            (apart[k] == other_group && without_prediction == nullptr)) {
            with_rest |= apart[k];  // nothing to read
            continue;
        }
        readers[k] = strokes.clone();
        if (apart[k] == other_group && readers[k] != nullptr) {
            without_reader = without_prediction->clone();
            if (without_reader == nullptr) {
                readers[k].reset();
            }
        }
        if (readers[k] == nullptr) {
            with_rest |= apart[k];
            continue;
        }
        try {
            threads[k] = std::thread([&, k] {
                outcomes[k] = gather(header, *readers[k],
                                     apart[k] == other_group ? without_reader.get() : nullptr,
                                     settings, apart[k], g, f);
            });
        } catch (const std::system_error&) {
            with_rest |= apart[k];
        }
    }
    group_outcome outcome = gather(header, strokes, without_prediction, settings, with_rest, g, f);
    for (size_t k = 0; k < groups_apart; ++k) {
        if (threads[k].joinable()) {
            threads[k].join();
            outcome.read = outcome.read && outcomes[k].read;
            outcome.kept = outcome.kept && outcomes[k].kept;
        }
    }
    if (!outcome.read) {
        return false;
    }
    out = f;
    return outcome.kept;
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
