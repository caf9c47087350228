/*
 * Measures how far a series of points lies from where the finger really was once the latency had
 * passed, and writes the outcome as table rows and JSON. prediction_accumulator does the
 * measuring, one stroke or part at a time through add(), and result() summarises it after the last
 * one. The gatherers feed one accumulator per series from a run's filtered parts and store the
 * summary in run_figures, which prediction_rows and prediction_json then read. prediction_family
 * joins these pieces into the table that describes the family.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>

#include "workbench/figure_accumulators.h"
#include "workbench/figure_table.h"
#include "workbench/figures.h"

namespace workbench {
namespace {

vec pick(const frame_point& f, const frame_point* other, error_series series) {
    switch (series) {
        case error_series::output: return f.output;
        case error_series::prediction_stage: return f.predicted;
        case error_series::raw: return f.raw;
        // The other frame is read for this series alone, so the caller must pass one here and may
        // pass null otherwise.
        case error_series::other_output: return other->output;
    }
    return f.output;
}

// Compares the number of strokes and of frames in each, not their values: this is what pairing
// frame i with frame i needs.
bool strokes_match(const std::vector<stroke_frames>& a, const std::vector<stroke_frames>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t s = 0; s < a.size(); ++s) {
        if (a[s].size() != b[s].size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

prediction_accumulator::prediction_accumulator(error_series series, const figure_settings& settings,
                                               size_t pool_block)
    : series_(series),
      settings_(settings),
      distances_(pool_block),
      along_sizes_(pool_block),
      across_sizes_(pool_block) {}

void prediction_accumulator::add(const stroke_frames& frames, const stroke_frames* other) {
    // One stroke that cannot be paired frame by frame spoils the run: mismatch_ stays set, later
    // strokes are ignored and result() gives empty figures.
    if (series_ == error_series::other_output &&
        (other == nullptr || other->size() != frames.size())) {
        mismatch_ = true;
    }
    if (mismatch_) {
        return;
    }
    // Kept per call, so a step is not taken from the end of one stroke to the start of the next.
    bool have_previous = false;
    vec previous_value;
    vec previous_target;
    size_t after = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const frame_point& f = frames[i];
        // The moment the frame's point is meant for: a frame at 100 ms with a latency of 20 ms is
        // held against the raw path at 120 ms.
        const double target_ms = f.t_ms + f.latency_ms;
        // Near the end of a stroke there is no raw path to compare with: if the last frame is at
        // 110 ms, the target at 120 ms is skipped. Skipping also breaks the chain of steps, so
        // both ends of a step are neighbouring frames that were scored.
        if (!f.prediction_on || target_ms > frames.back().t_ms) {
            have_previous = false;
            continue;
        }
        const vec target = raw_at(frames, target_ms, after);
        const vec value =
            pick(f, series_ == error_series::other_output ? &(*other)[i] : nullptr, series_);
        const vec error = value - target;
        distances_.add(length(error));
        // The first sample sets both bounds, so their initial values do not enter the range.
        if (first_latency_) {
            p_.min_latency_ms = p_.max_latency_ms = f.latency_ms;
            first_latency_ = false;
        }
        p_.min_latency_ms = std::min(p_.min_latency_ms, f.latency_ms);
        p_.max_latency_ms = std::max(p_.max_latency_ms, f.latency_ms);

        // The finger's real movement during the latency gives the direction the error is split by.
        // With the raw point at (0, 0), the target at (10, 0) and the value at (12, 3), the error
        // is (2, 3): 2 along, ahead of the finger, and 3 across.
        const vec movement = target - f.raw;
        const double moved = length(movement);
        // A movement this short has no dependable direction. The sample still counts in the
        // distances, so the along and across counts can be lower than the sample count. The
        // setting must be above zero, or a finger at rest would divide by zero here.
        if (moved >= settings_.direction_min_px) {
            const vec along = (1.0 / moved) * movement;
            // The sign is kept in the sum only; the collection takes sizes, so that p95 and max
            // tell how large the error gets either way.
            along_sum_ += dot(error, along);
            along_sizes_.add(std::fabs(dot(error, along)));
            across_sizes_.add(std::fabs(cross(along, error)));
        }
        if (have_previous) {
            const vec step = value - previous_value;
            const vec real_step = target - previous_target;
            // Both steps must be long enough, or noise around a resting finger would count as a
            // change of direction.
            if (length(step) >= settings_.direction_min_px &&
                length(real_step) >= settings_.direction_min_px) {
                ++p_.steps;
                // A step of (-3, 0) while the finger moved by (4, 0) gives -12 and counts as
                // against; a step at a right angle gives 0 and does not.
                if (dot(step, real_step) < 0) {
                    ++p_.against;
                }
            }
        }
        have_previous = true;
        previous_value = value;
        previous_target = target;
    }
}

bool prediction_accumulator::result(prediction_figures& out) {
    // A mismatch is an empty result and not a failure; false is kept for summaries that could not
    // be made.
    if (mismatch_) {
        out = prediction_figures{};
        return true;
    }
    // The work is done on a copy, and out is assigned only at the end, so a failure leaves the
    // caller's figures as they were.
    prediction_figures p = p_;
    p.samples = distances_.size();
    // Spilled values take a merge over the whole run each, the end of the
    // figures: the three run side by side when threads can be had.
    bool along_kept = false;
    // Each thread writes its own member of p and its own flag, and these are read only after the
    // join, so no lock is needed.
    std::thread along;
    if (along_sizes_.spilled()) {
        try {
            along = std::thread([&] { along_kept = along_sizes_.result(p.along); });
        } catch (const std::system_error&) {
        }
    }
    bool across_kept = false;
    std::thread across;
    if (across_sizes_.spilled()) {
        try {
            across = std::thread([&] { across_kept = across_sizes_.result(p.across); });
        } catch (const std::system_error&) {
        }
    }
    const bool distances_kept = distances_.result(p.distance);
    // An unjoinable thread means that the values had not spilled or that no thread could be had;
    // the summary is then made here.
    if (along.joinable()) {
        along.join();
    } else {
        along_kept = along_sizes_.result(p.along);
    }
    if (across.joinable()) {
        across.join();
    } else {
        across_kept = across_sizes_.result(p.across);
    }
    // Tested only after both joins: returning earlier would destroy a running thread and the
    // locals it writes to.
    if (!distances_kept || !along_kept || !across_kept) {
        return false;
    }
    // Puts the signed mean in place of the mean of the sizes: errors of 2 and -4 give a mean of
    // -1, while the max stays 4.
    if (p.along.count > 0) {
        p.along.mean = along_sum_ / static_cast<double>(p.along.count);
    }
    out = p;
    return true;
}

prediction_figures prediction_error(const std::vector<stroke_frames>& strokes, error_series series,
                                    const figure_settings& settings,
                                    const std::vector<stroke_frames>* other) {
    // Checked for all strokes before the loop, which uses the same index into both lists.
    if (series == error_series::other_output &&
        (other == nullptr || !strokes_match(strokes, *other))) {
        return {};
    }
    // Held in memory whole: these strokes are in memory already.
    prediction_accumulator p(series, settings, static_cast<size_t>(-1));
    for (size_t s = 0; s < strokes.size(); ++s) {
        p.add(strokes[s], series == error_series::other_output ? &(*other)[s] : nullptr);
    }
    prediction_figures result;
    p.result(result);
    return result;
}

namespace {

// Reads every stroke of `strokes` into one run.
bool read_whole(stroke_reader& strokes, run& whole) {
    // The reader is moved: it starts over here and is left after its last stroke, so a later user
    // has to restart it.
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

// The prediction's error, of the output and of what it is held against,
// and the jitter of the output's error, in shares: each error on its own
// (its values are sorted for the summaries: the dear part), and the
// jitter with the other families.

// One error series over the filtered parts.
class error_gatherer : public figure_gatherer {
public:
    // The member pointer says which figures of run_figures the result goes to, so one class serves
    // several series.
    error_gatherer(const figure_context& c, error_series series,
                   prediction_figures run_figures::*field)
        : accumulator_(series, c.settings, c.pool_block), field_(field) {}

    void add(const figure_stroke& s) override {
        // The parts are added one by one, so neither a target nor a step reaches across the gap
        // between two of them.
        for (const stroke_frames& part : s.parts) {
            accumulator_.add(part);
        }
    }

    bool result(run_figures& out, bool) override { return accumulator_.result(out.*field_); }

private:
    prediction_accumulator accumulator_;
    prediction_figures run_figures::*field_;
};

// The output's error, which tells whether the prediction was on.
class output_error_gatherer : public error_gatherer {
public:
    explicit output_error_gatherer(const figure_context& c)
        : error_gatherer(c, error_series::output, &run_figures::error_output) {}
    bool result(run_figures& out, bool matched) override {
        const bool kept = error_gatherer::result(out, matched);
        // Derived from the samples and not from a setting: a run whose prediction was on only in
        // frames without a target inside their part counts as off. The rows rely on this flag.
        out.prediction_on = out.error_output.samples > 0;
        return kept;
    }
};

// The prediction stage's own output, when the run reported it.
class stage_error_gatherer : public error_gatherer {
public:
    explicit stage_error_gatherer(const figure_context& c)
        : error_gatherer(c, error_series::prediction_stage, &run_figures::error_prediction_stage),
          has_stage_(c.header.has_prediction_output) {}
    void add(const figure_stroke& s) override {
        if (has_stage_) {
            error_gatherer::add(s);
        }
    }
    bool result(run_figures& out, bool matched) override {
        out.has_prediction_stage = has_stage_;
        // A run without the stage's output succeeds with its figures untouched;
        // has_prediction_stage tells the rows and the JSON to leave them out.
        return !has_stage_ || error_gatherer::result(out, matched);
    }

private:
    bool has_stage_;
};

// The output's error against the run without the prediction.
class without_prediction_gatherer : public figure_gatherer {
public:
    explicit without_prediction_gatherer(const figure_context& c)
        : context_(c), other_(error_series::other_output, c.settings, c.pool_block) {}

    void add(const figure_stroke& s) override {
        if (s.other_parts != nullptr) {
            for (size_t k = 0; k < s.parts.size(); ++k) {
                // The parts are paired by index, so other_parts must hold at least as many as
                // parts.
                other_.add(s.parts[k], &(*s.other_parts)[k]);
            }
        }
    }

    bool result(run_figures& out, bool matched) override {
        bool kept = true;
        // With matched strokes the figures gathered by add() are used; otherwise they are dropped,
        // and the second run, if there is one, is read afresh.
        if (matched) {
            kept = other_.result(out.error_without_prediction);
        } else if (context_.without_prediction != nullptr) {
            // The strokes do not match: the figure is taken over the whole
            // runs' frames as they stand, which leaves it empty unless the
            // filtered parts happen to line up with the other run's
            // strokes. Rare (both runs split the same raw stream), so both
            // are read whole for it.
            run mine_whole;
            run theirs_whole;
            // Both readers are started over and read to their end, so nothing else may be reading
            // from them at this point.
            if (!read_whole(context_.strokes, mine_whole) ||
                !read_whole(*context_.without_prediction, theirs_whole)) {
                return false;
            }
            const std::vector<stroke_frames> all = frames_of(mine_whole);
            const std::vector<stroke_frames> uncut = frames_of(theirs_whole);
            out.error_without_prediction = prediction_error(
                engaged_parts(all), error_series::other_output, context_.settings, &uncut);
        }
        // Set only when something could be compared, so an empty result shows no section for this
        // run.
        out.has_without_prediction = out.error_without_prediction.samples > 0;
        return kept;
    }

private:
    // Held by reference: the context must outlive the gatherer.
    const figure_context& context_;
    prediction_accumulator other_;
};

// The jitter of the output's error.
class prediction_jitter_gatherer : public figure_gatherer {
public:
    explicit prediction_jitter_gatherer(const figure_context& c)
        : jitter_(c.settings, c.pool_block) {}
    void add(const figure_stroke& s) override {
        for (const stroke_frames& part : s.parts) {
            jitter_.add(part);
        }
    }
    bool result(run_figures& out, bool) override { return jitter_.result(out.prediction_jitter); }

private:
    prediction_jitter_accumulator jitter_;
};

// Wraps a constructor in a plain function, whose address can stand in prediction_shares.
template <typename Gatherer>
std::unique_ptr<figure_gatherer> gatherer_of(const figure_context& context) {
    return std::make_unique<Gatherer>(context);
}

// Needs a function of its own because error_gatherer's constructor also takes the series and the
// member to fill.
std::unique_ptr<figure_gatherer> raw_error_gatherer_of(const figure_context& context) {
    return std::make_unique<error_gatherer>(context, error_series::raw, &run_figures::error_raw);
}

bool always_apart(const figure_context&) {
    return true;
}
// The same flag that stage_error_gatherer tests: without the stage's output it has nothing to add
// up.
bool apart_with_stage(const figure_context& c) {
    return c.header.has_prediction_output;
}
bool apart_with_other_run(const figure_context& c) {
    return c.without_prediction != nullptr;
}

std::string latency_cell(const prediction_figures& p) {
    if (p.samples == 0) {
        return "off";
    }
    // Exact comparison works here, since both bounds are copies of frame latencies with no
    // arithmetic on them: 20 throughout gives one number, 15 and 20 give a range.
    if (p.min_latency_ms == p.max_latency_ms) {
        return fixed(p.min_latency_ms, 1);
    }
    return fixed(p.min_latency_ms, 1) + " to " + fixed(p.max_latency_ms, 1);
}

std::string against_cell(const prediction_figures& p) {
    // No steps means no percentage, as the division would be by zero.
    if (p.steps == 0) {
        return undefined_cell;
    }
    return percent_cell(p.against, p.steps) + " (" + count_cell(p.against) + " of " +
           count_cell(p.steps) + ")";
}

// Adds a section with four rows for one kind of error. which picks the figures out of a run, and
// present tells whether the run has them at all.
void error_rows(stats_rows& rows, const std::string& name,
                const std::function<const prediction_figures&(const run_figures&)>& which,
                const stats_rows::has_of& present, bool compare = true) {
    const auto add = [&](const std::string& label, const stats_rows::cell_of& cell,
                         better_when given,
                         const std::function<bool(const prediction_figures&)>& has,
                         const std::function<double(const prediction_figures&)>& value) {
        stats_row& row = rows.add_row(label);
        // The references (the output without prediction, the raw point) are
        // not the runs' own work: their rows are shown, not compared.
        row.better = compare ? given : better_when::not_compared;
        for (const labelled_figures& r : rows.runs()) {
            const bool shown = present(*r.figures);
            row.cells.push_back(shown ? cell(*r.figures) : undefined_cell);
            // A cell can be shown and still have no value to compare, for example when no movement
            // was long enough to give a direction.
            const bool d = shown && has(which(*r.figures));
            row.defined.push_back(d);
            // The 0 only holds the place, so that cells, defined and values keep one entry per
            // run; defined must be checked before the value is used.
            row.values.push_back(d ? value(which(*r.figures)) : 0);
        }
    };
    rows.section(name);
    add(
        "distance (px): mean / p95 / max",
        [&](const run_figures& f) { return summary_cell(which(f).distance); }, better_when::smaller,
        [](const prediction_figures& p) { return p.distance.count > 0; },
        [](const prediction_figures& p) { return p.distance.mean; });
    // The mean is signed here, so the row is compared by size: -1 px is a smaller error than 3 px.
    add(
        "along, signed (px): mean / p95 / max",
        [&](const run_figures& f) { return summary_cell(which(f).along); },
        better_when::smaller_size, [](const prediction_figures& p) { return p.along.count > 0; },
        [](const prediction_figures& p) { return p.along.mean; });
    add(
        "across (px): mean / p95 / max",
        [&](const run_figures& f) { return summary_cell(which(f).across); }, better_when::smaller,
        [](const prediction_figures& p) { return p.across.count > 0; },
        [](const prediction_figures& p) { return p.across.mean; });
    add(
        "steps against the real one", [&](const run_figures& f) { return against_cell(which(f)); },
        better_when::smaller, [](const prediction_figures& p) { return p.steps > 0; },
        [](const prediction_figures& p) {
            // Reached only when the run has steps, so the divisor is not zero; 3 steps against out
            // of 40 give 7.5.
            return 100.0 * static_cast<double>(p.against) / static_cast<double>(p.steps);
        });
}

void prediction_rows(stats_rows& rows) {
    rows.section("prediction");
    // Needs no test of prediction_on: latency_cell writes "off" itself when there are no samples.
    rows.add("latency (ms)", [](const run_figures& f) { return latency_cell(f.error_output); });
    rows.add("samples", [](const run_figures& f) {
        return f.prediction_on ? count_cell(f.error_output.samples) : undefined_cell;
    });
    rows.add("jitter (px): mean / p95 / max", [](const run_figures& f) {
        return f.prediction_on ? summary_cell(f.prediction_jitter) : undefined_cell;
    });
    rows.compared(
        better_when::smaller,
        [](const run_figures& f) { return f.prediction_on && f.prediction_jitter.count > 0; },
        [](const run_figures& f) { return f.prediction_jitter.mean; });
    const auto on = [](const run_figures& f) { return f.prediction_on; };
    // Each run against its own latency favours the shorter one: with a
    // common latency, its table marks the best instead.
    const bool own = !rows.any([](const run_figures& f) { return f.scored_at_common_latency; });
    error_rows(
        rows, "error of the output",
        [](const run_figures& f) -> const prediction_figures& { return f.error_output; }, on, own);
    const stats_rows::has_of staged = [](const run_figures& f) {
        return f.prediction_on && f.has_prediction_stage;
    };
    const stats_rows::has_of held = [](const run_figures& f) {
        return f.prediction_on && f.has_without_prediction;
    };
    // The section appears when at least one run has the stage's output; the other runs then get
    // the undefined cell.
    if (rows.any(staged)) {
        error_rows(
            rows, "error of the prediction stage, before the filter",
            [](const run_figures& f) -> const prediction_figures& {
                return f.error_prediction_stage;
            },
            staged, own);
    }
    if (rows.any(held)) {
        error_rows(
            rows, "error without prediction (output with the prediction off)",
            [](const run_figures& f) -> const prediction_figures& {
                return f.error_without_prediction;
            },
            held, false);
    }
    error_rows(
        rows, "error without prediction nor filter (raw)",
        [](const run_figures& f) -> const prediction_figures& { return f.error_raw; }, on, false);
}

std::string error_json(const prediction_figures& p) {
    json_object o;
    o.count("samples", p.samples);
    // Without samples there is no latency, and NaN keeps the unset bounds from passing for
    // measured ones.
    o.number("min_latency_ms", p.samples ? p.min_latency_ms : std::nan(""));
    o.number("max_latency_ms", p.samples ? p.max_latency_ms : std::nan(""));
    o.field("distance_px", summary_json(p.distance));
    o.field("along_px", summary_json(p.along));
    o.field("across_px", summary_json(p.across));
    o.count("steps", p.steps);
    o.count("steps_against", p.against);
    return o.done();
}

void prediction_json(json_object& o, const run_figures& f) {
    o.flag("prediction_on", f.prediction_on);
    o.field("prediction_jitter_px", summary_json(f.prediction_jitter));
    o.field("error_output", error_json(f.error_output));
    // The key is left out altogether when the run has no such figures, so a reader of the JSON
    // must allow for its absence.
    if (f.has_prediction_stage) {
        o.field("error_prediction_stage", error_json(f.error_prediction_stage));
    }
    if (f.has_without_prediction) {
        o.field("error_without_prediction", error_json(f.error_without_prediction));
    }
    o.field("error_raw", error_json(f.error_raw));
}

}  // namespace

// One entry per gatherer, each with its maker, its test on the context and a flag. The flag is
// true just for the gatherer whose add() reads the other run's parts.
const figure_share prediction_shares[] = {
    {gatherer_of<output_error_gatherer>, always_apart, false},
    {raw_error_gatherer_of, always_apart, false},
    {gatherer_of<stage_error_gatherer>, apart_with_stage, false},
    {gatherer_of<without_prediction_gatherer>, apart_with_other_run, true},
    {gatherer_of<prediction_jitter_gatherer>, nullptr, false},
};

// A const at namespace scope has internal linkage by default; extern lets other source files refer
// to the family. The entry count is computed from the array, so a new share needs no second edit.
extern const figure_family prediction_family = {
    "prediction",      true,
    prediction_shares, sizeof prediction_shares / sizeof prediction_shares[0],
    prediction_rows,   prediction_json};

}  // namespace workbench
