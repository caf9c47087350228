// quillon-tune: searches the device record for a panel from recordings of
// it. Every candidate record replays each recording through libquillon in
// a process of its own, and is judged by the workbench's figures pooled
// over the recordings; the best is written as a params file, compared with
// the start level by level, and shown on a report page.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/answers.h"
#include "run_data/run_codec.h"
#include "files/interrupts.h"
#include "files/output_file.h"
#include "files/whole_lines.h"
#include "replay_core/progress.h"
#include "tune/command_line.h"
#include "tune/evaluation.h"
#include "tune/inputs.h"
#include "forms/params_file.h"
#include "tune/pool.h"
#include "tune/record.h"
#include "tune/report.h"
#include "tune/search.h"
#include "shared/version.h"
#include "workbench/stats_table.h"
#include "workbench/standard_streams.h"
#include "tune/summary_text.h"
#include "tune/truth_choice.h"
#include "tune/truth_suite.h"

namespace {

using namespace tune;

replay::progress_mode progress_mode_of(progress_choice choice) {
    switch (choice) {
        case progress_choice::always: return replay::progress_mode::always;
        case progress_choice::never: return replay::progress_mode::never;
        case progress_choice::automatic: break;
    }
    return replay::progress_mode::automatic;
}

int fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "quillon-tune: %s\n", message.c_str());
    return 1;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes `text` to an output opened before the search and puts it in place.
bool finish_output(replay::output_file& file, const std::string& text, std::string& error) {
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
        error = std::string("cannot write: ") + std::strerror(errno);
        file.discard();
        return false;
    }
    return file.commit(error);
}

std::string seconds_text(double s) {
    return workbench::fixed(s, 1) + " s";
}

struct measured_set {
    // At the search's level, pooled, held whole only for the report page.
    workbench::run start_run;
    workbench::run best_run;
    std::vector<level_comparison> levels;
    std::vector<std::string> stroke_sources;  // the recording of each pooled stroke
};

// The strokes of several handed-over runs one after the other, as
// pool_runs lays them out.
class chained_strokes : public workbench::stroke_reader {
public:
    explicit chained_strokes(std::vector<workbench::run_reader*> runs) : runs_(std::move(runs)) {}
    uint64_t strokes() const override {
        uint64_t n = 0;
        for (const workbench::run_reader* r : runs_) n += r->strokes();
        return n;
    }
    bool restart() override {
        at_ = 0;
        for (workbench::run_reader* r : runs_) {
            if (!r->restart()) return false;
        }
        return true;
    }
    bool next(workbench::stroke& s) override {
        while (at_ < runs_.size()) {
            if (runs_[at_]->next(s)) return true;
            ++at_;
        }
        return false;
    }

private:
    std::vector<workbench::run_reader*> runs_;
    size_t at_ = 0;
};

// The values of the pooled summaries held at a time, as the workbench
// holds them; beyond, they are spilled to a temporary file.
constexpr size_t figure_pool_block = size_t{1} << 16;

// Runs handed over into files and opened for reading: the readers are let
// go before their files are closed.
struct opened_runs {
    std::vector<std::FILE*> files;
    std::vector<workbench::run_reader> readers;
    std::vector<workbench::run> headers;
    opened_runs() = default;
    opened_runs(const opened_runs&) = delete;
    opened_runs& operator=(const opened_runs&) = delete;
    ~opened_runs() {
        readers.clear();
        for (std::FILE* f : files) {
            if (f != nullptr) std::fclose(f);
        }
    }
};

// Hands the requested runs over and opens each for reading.
bool hand_over_and_open(run_pool& pool, const std::vector<run_request>& requests, opened_runs& runs,
                        std::string& error) {
    if (!pool.hand_over_all(requests, runs.files, error)) return false;
    runs.readers.resize(runs.files.size());
    runs.headers.resize(runs.files.size());
    for (size_t i = 0; i < runs.files.size(); ++i) {
        if (!runs.readers[i].open(runs.files[i], runs.headers[i])) {
            error = "a run of " + pool.recordings()[requests[i].recording] +
                    " handed over nothing readable";
            return false;
        }
    }
    return true;
}

// Start and best at every level of `levels` (which holds 0), over the
// pool's recordings, with the workbench's full figures; a level with the
// prediction on is held against level 0 for the error without prediction.
// Each run is handed over a stroke at a time and read back so, so that
// this process holds a stroke of it at a time; with `whole`, the runs at
// level `whole_level` are kept whole as well, for the report page.
bool measure_levels(run_pool& pool, const device_record& start, const device_record& best,
                    const std::vector<int32_t>& levels, double density, bool whole,
                    int32_t whole_level, measured_set& out, std::string& error) {
    std::vector<run_request> requests;
    for (const device_record* r : {&start, &best}) {
        for (int32_t level : levels) {
            for (size_t k = 0; k < pool.recordings().size(); ++k) {
                requests.push_back({*r, level, k});
            }
        }
    }
    opened_runs opened;
    if (!hand_over_and_open(pool, requests, opened, error)) return false;
    const size_t per_set = pool.recordings().size();
    std::vector<workbench::run_reader>& readers = opened.readers;
    const std::vector<workbench::run>& headers = opened.headers;
    const auto set_of = [&](size_t which, size_t level_index) {
        std::vector<workbench::run_reader*> runs;
        std::vector<workbench::run> counts;
        const size_t first = (which * levels.size() + level_index) * per_set;
        for (size_t k = 0; k < per_set; ++k) {
            runs.push_back(&readers[first + k]);
            counts.push_back(headers[first + k]);
        }
        return std::make_pair(chained_strokes(runs),
                              pool_runs(counts, which == 0 ? "start" : "best", density));
    };
    for (size_t k = 0; k < per_set; ++k) {
        out.stroke_sources.insert(out.stroke_sources.end(), readers[k].strokes(),
                                  base_name(pool.recordings()[k]));
    }
    const size_t off =
        static_cast<size_t>(std::find(levels.begin(), levels.end(), 0) - levels.begin());
    for (size_t l = 0; l < levels.size(); ++l) {
        level_comparison c;
        c.level = levels[l];
        const bool on = levels[l] != 0;
        for (size_t which : {size_t{0}, size_t{1}}) {
            auto [strokes, header] = set_of(which, l);
            auto [without, without_header] = set_of(which, off);
            workbench::run_figures& figures = which == 0 ? c.start : c.best;
            if (!strokes.restart() || (on && !without.restart()) ||
                !workbench::compute_figures(header, strokes, {}, on ? &without : nullptr,
                                            figure_pool_block, figures)) {
                error = std::string("cannot gather the figures of start and best: ") +
                        std::strerror(errno);
                return false;
            }
            if (whole && levels[l] == whole_level) {
                workbench::run& kept = which == 0 ? out.start_run : out.best_run;
                kept = header;
                workbench::stroke s;
                if (!strokes.restart()) return false;
                while (strokes.next(s)) kept.strokes.push_back(s);
            }
        }
        out.levels.push_back(c);
    }
    return true;
}

// The workbench's figures of each record at `level`, pooled over the
// pool's recordings, a few records at a time (each run is a file handed
// over until its figures are gathered).
bool measure_records(run_pool& pool, const std::vector<device_record>& records, int32_t level,
                     double density, std::vector<workbench::run_figures>& out, std::string& error) {
    constexpr size_t records_at_a_time = 16;
    const size_t per_set = pool.recordings().size();
    out.clear();
    for (size_t first = 0; first < records.size(); first += records_at_a_time) {
        const size_t last = std::min(records.size(), first + records_at_a_time);
        std::vector<run_request> requests;
        for (size_t i = first; i < last; ++i) {
            for (size_t k = 0; k < per_set; ++k) requests.push_back({records[i], level, k});
        }
        opened_runs opened;
        if (!hand_over_and_open(pool, requests, opened, error)) return false;
        std::vector<workbench::run_reader>& readers = opened.readers;
        const std::vector<workbench::run>& headers = opened.headers;
        for (size_t i = first; i < last; ++i) {
            std::vector<workbench::run_reader*> runs;
            std::vector<workbench::run> counts;
            for (size_t k = 0; k < per_set; ++k) {
                runs.push_back(&readers[(i - first) * per_set + k]);
                counts.push_back(headers[(i - first) * per_set + k]);
            }
            chained_strokes strokes(runs);
            workbench::run_figures figures;
            if (!strokes.restart() ||
                !workbench::compute_figures(pool_runs(counts, "record", density), strokes, {},
                                            nullptr, figure_pool_block, figures)) {
                error = std::string("cannot gather the figures on the held-out recordings: ") +
                        std::strerror(errno);
                return false;
            }
            out.push_back(figures);
        }
    }
    return true;
}

// The held-out recordings' figures of one best of the search, as it was
// found.
struct holdout_point {
    size_t records = 0;  // records measured when it was the best
    size_t trial = 0;    // index into the outcome's trials
    candidate_figures held;
    score held_rating;
};

struct holdout_curve {
    std::vector<holdout_point> points;
    size_t chosen = 0;         // the point best on the held-out recordings
    size_t searched_best = 0;  // the search's own best, a trial
};

std::string stop_reason(const search_outcome& o, long patience) {
    if (o.stopped_early) {
        return "the last " + std::to_string(patience) + " new bests did worse on the held-out " +
               (o.goal.kind == objective_kind::truth ? "strokes" : "recordings");
    }
    if (o.out_of_records) return "the limit of records was reached";
    if (o.out_of_time) {
        return "the time budget cut the search short; how far a search gets within a time "
               "depends on the machine and its load";
    }
    if (o.exhausted) return "no record near an optimum was left to try";
    return "done";
}

// The starting record (the default, or --params), which must enable the
// library.
bool read_start(const tune_options& options, device_record& start, std::string& error) {
    start = default_record();
    if (!options.params_path.empty()) {
        int32_t fields[replay::record_fields];
        if (!replay::read_params_file(options.params_path, fields, error)) {
            return false;
        }
        std::copy(fields, fields + record_fields, start.field.begin());
    }
    if (start.enable() != 1) {
        error = "the starting record has enable " + std::to_string(start.enable()) +
                ": the library would stand aside (enable must be 1)";
        return false;
    }
    return true;
}

// The outputs are no input, and are opened before the search, so that one
// that cannot be written is known before the time is spent.
bool open_outputs(const tune_options& options, replay::output_file& params_out,
                  replay::output_file& report_out, std::string& error) {
    std::vector<replay::file_identity> inputs;
    replay::file_identity identity;
    for (const std::vector<std::string>* files : {&options.recordings, &options.holdout}) {
        for (const std::string& file : *files) {
            if (replay::identity_of_path(file, identity)) inputs.push_back(identity);
        }
    }
    if (!options.params_path.empty() && replay::identity_of_path(options.params_path, identity)) {
        inputs.push_back(identity);
    }
    for (const std::string* output : {&options.output_path, &options.report_path}) {
        if (!output->empty() && !replay::check_not_an_input(*output, inputs, error)) {
            return false;
        }
    }
    std::vector<replay::named_output> outputs;
    if (!options.output_path.empty()) {
        outputs.push_back({options.output_path, "--output"});
    }
    if (!options.report_path.empty()) {
        outputs.push_back({options.report_path, "--report"});
    }
    if (!replay::check_outputs_apart(outputs, error)) {
        return false;
    }
    if (!options.output_path.empty() &&
        !params_out.open(options.output_path, "the params file", error)) {
        return false;
    }
    if (!options.report_path.empty() &&
        !report_out.open(options.report_path, "the report file", error)) {
        return false;
    }
    return true;
}

// The levels start and best are measured at: those asked, the search's and
// 0 (the runs without prediction), in order.
std::vector<int32_t> levels_to_measure(const tune_options& options) {
    std::vector<int32_t> levels = options.levels;
    for (int32_t needed : {options.level, int32_t{0}}) {
        if (std::find(levels.begin(), levels.end(), needed) == levels.end()) {
            levels.push_back(needed);
        }
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

// The search from `start`, with its progress line; `search_seconds` is the
// time it took.
bool search_records(const tune_options& options, const device_record& start, run_pool& pool,
                    run_pool& holdout_pool, bool held_out, double density, search_outcome& outcome,
                    holdout_curve& curve, double& search_seconds, std::string& error) {
    const int64_t began = now_ns();
    search_settings settings;
    settings.seed = options.seed;
    settings.max_records = options.max_runs;
    // A budget past a billion seconds is no limit: the deadline stays
    // within the clock's range.
    settings.deadline_ns = options.budget_s > 0 && options.budget_s < 1e9
                               ? began + static_cast<int64_t>(options.budget_s * 1e9)
                               : 0;
    settings.search_density = options.search_density;
    // On truth the figures come from a few dozen simulated strokes a panel:
    // a move of 1 or 2 percent changes the rest distance by less than it
    // varies from one seed's strokes to another's, so the descent stops at
    // 5 percent and spends its records on more descents.
    if (options.goal.kind == objective_kind::truth) settings.finest_step = 5;

    replay::progress_line line(progress_mode_of(options.progress));
    std::string last_text;
    size_t records_done = 0;
    std::string best_text = "measuring the start";
    auto show = [&](bool now) {
        std::string text = std::to_string(records_done) + " records measured, " + best_text;
        if (settings.deadline_ns != 0) {
            const double left = std::max<double>(0, (settings.deadline_ns - now_ns()) / 1e9);
            text += ", " + workbench::fixed(left, 0) + " s left";
        }
        if (line.enabled()) {
            last_text = "quillon-tune: " + text;
            if (line.due(now)) {
                line.show(last_text);
            }
        }
    };
    const measure_fn measure = [&](const std::vector<device_record>& records,
                                   std::vector<std::optional<candidate_figures>>& figures,
                                   std::string& why) {
        return pool.measure_all(records, options.level, density, figures, settings.deadline_ns, why,
                                [&] {
                                    ++records_done;
                                    show(false);
                                });
    };
    // Each new best measured on the held-out recordings. The chosen is the
    // latest whose held-out score no earlier one beats (so, on a tie, the
    // better on the searched recordings); the search stops when `patience`
    // new bests in a row did worse held out than the chosen.
    improvement_fn improved;
    if (held_out) {
        improved = [&](const search_outcome& o, bool& stop, std::string& why) {
            std::vector<std::optional<candidate_figures>> held;
            if (!holdout_pool.measure_all({o.trials[o.best].record}, options.level, density, held,
                                          0, why)) {
                return false;
            }
            holdout_point p;
            p.records = o.trials.size();
            p.trial = o.best;
            p.held = *held[0];
            // On truth the held-out strokes have bounds of their own: the
            // start's figures on them (the curve's first point).
            objective held_goal = o.goal;
            if (held_goal.kind == objective_kind::truth) {
                held_goal = held_out_goal(
                    o.goal, curve.points.empty() ? p.held.truth : curve.points[0].held.truth);
            }
            p.held_rating = score_of(held_goal, p.held);
            curve.points.push_back(p);
            if (curve.points.size() == 1 ||
                !better(curve.points[curve.chosen].held_rating, p.held_rating)) {
                curve.chosen = curve.points.size() - 1;
            }
            stop = curve.points.size() - 1 - curve.chosen >= static_cast<size_t>(options.patience);
            return true;
        };
    }
    const bool searched = run_search(
        start, options.goal, settings, measure, outcome, error,
        [&](const search_outcome& o) {
            const candidate_figures& f = o.trials[o.best].figures;
            best_text =
                "best jitter " +
                (f.jitter.ratio_defined ? workbench::fixed(f.jitter.ratio, 3) : std::string("-")) +
                ", |lag| " +
                (f.lag.frames > 0 ? workbench::fixed(lag_size_ms(f), 2) + " ms" : std::string("-"));
            show(false);
        },
        improved);
    curve.searched_best = outcome.best;
    if (searched && !curve.points.empty() && options.goal.kind == objective_kind::recording) {
        outcome.best = curve.points[curve.chosen].trial;
    }
    search_seconds = (now_ns() - began) / 1e9;
    if (searched) {
        show(true);
    }
    line.finish(last_text);
    return searched;
}

// Everything the search and the measurements of start and best found.
struct tune_result {
    std::vector<int32_t> levels;
    size_t at_level = 0;  // the search's level among `levels`
    search_outcome outcome;
    holdout_curve curve;
    double search_seconds = 0;
    unsigned jobs = 0;
    measured_set seen;
    measured_set unseen;                         // the held-out recordings
    std::vector<level_comparison> shown_levels;  // the levels asked and the search's
    std::vector<level_comparison> shown_unseen;
    std::string names;  // the recordings' file names
    std::string summary_line;
    // The truth objective's.
    bool truth = false;
    std::string suites_line;
    truth_choice choice;
    std::vector<truth_summary> latency_start;  // per level of `levels`
    std::vector<truth_summary> latency_chosen;
};

std::string joined_names(const std::vector<std::string>& paths) {
    std::string names;
    for (const std::string& r : paths) {
        names += (names.empty() ? "" : ", ") + base_name(r);
    }
    return names;
}

std::string jitter_cell(const candidate_figures& f) {
    return f.jitter.ratio_defined ? workbench::fixed(f.jitter.ratio, 3) : std::string("-");
}

// "-" where no steady stretch gave a lag: a 0.00 there would read as no lag.
std::string lag_cell(const candidate_figures& f) {
    return f.lag.frames > 0 ? workbench::fixed(lag_size_ms(f), 2) : std::string("-");
}

// Each best of the search as it was found, on the searched and on the
// held-out recordings; the one chosen is the best held out.
std::string curve_table(const tune_result& r) {
    const std::vector<holdout_point>& points = r.curve.points;
    std::string text =
        "held-out curve (each new best of the search, measured on the recordings it did not "
        "see):\n";
    text += "records  searched jitter  |lag| ms  held-out jitter  |lag| ms\n";
    for (size_t i = 0; i < points.size(); ++i) {
        const candidate_figures& seen = r.outcome.trials[points[i].trial].figures;
        const std::string row[] = {std::to_string(points[i].records), jitter_cell(seen),
                                   lag_cell(seen), jitter_cell(points[i].held),
                                   lag_cell(points[i].held)};
        const size_t widths[] = {7, 15, 8, 15, 8};
        std::string line;
        for (size_t c = 0; c < 5; ++c) {
            const size_t pad = row[c].size() < widths[c] ? widths[c] - row[c].size() : 0;
            line +=
                (c == 0 ? row[c] + std::string(pad, ' ') : "  " + std::string(pad, ' ') + row[c]);
        }
        if (i == r.curve.chosen) line += "  chosen";
        text += line + "\n";
    }
    if (points[r.curve.chosen].trial != r.curve.searched_best) {
        text += "the search's own best, " +
                params_text(r.outcome.trials[r.curve.searched_best].record) +
                ", did worse on the held-out recordings\n";
    }
    return text;
}

// The truth objective's curve: each new best on the searched and the
// held-out strokes, the one no later beat held out marked.
std::string truth_curve_table(const tune_result& r) {
    const std::vector<holdout_point>& points = r.curve.points;
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"records", "searched rest mm", "lag ms", "held-out rest mm", "lag ms", ""});
    for (size_t i = 0; i < points.size(); ++i) {
        const truth_summary& s = r.outcome.trials[points[i].trial].figures.truth;
        const truth_summary& h = points[i].held.truth;
        rows.push_back({std::to_string(points[i].records), workbench::fixed(s.rest_rms_mm, 3),
                        workbench::fixed(s.added_lag_ms, 2), workbench::fixed(h.rest_rms_mm, 3),
                        workbench::fixed(h.added_lag_ms, 2),
                        i == r.curve.chosen ? "best held out" : ""});
    }
    std::string text;
    for (const auto& row : rows) {
        const size_t widths[] = {7, 16, 7, 16, 7};
        std::string line =
            row[0] + std::string(row[0].size() < widths[0] ? widths[0] - row[0].size() : 0, ' ');
        for (size_t c = 1; c < 5; ++c) {
            line += "  " +
                    std::string(row[c].size() < widths[c] ? widths[c] - row[c].size() : 0, ' ') +
                    row[c];
        }
        if (!row[5].empty()) line += "  " + row[5];
        text += line + "\n";
    }
    return text;
}

// The held-out recordings' bound on the choice, and the records it removed;
// empty without held-out recordings.
std::string recording_bound_text(const tune_result& r) {
    const truth_choice& c = r.choice;
    if (!c.recording_bound) return "";
    std::string text =
        "held to the held-out recordings' own figures too (as --objective recording measures "
        "them):\n" +
        describe_recording_bound(c.held_recording_start);
    if (c.beyond_recording.empty()) return text + "no record was beyond them\n";
    text += "records beyond them, so not chosen:\n";
    for (size_t k : c.beyond_recording) {
        text += "  " + params_text(r.outcome.trials[c.front[k]].record) + ": " +
                beyond_recording_bound(c.held_recording_start, c.held_recording[k]) + "\n";
    }
    return text;
}

std::string truth_text(const tune_options& options, const device_record& start,
                       const tune_result& r) {
    const search_outcome& o = r.outcome;
    const size_t chosen = o.best;
    std::string text = r.suites_line + "\n\n";
    text += truth_head_table(o.trials[0].figures.truth, o.trials[chosen].figures.truth,
                             r.choice.held_start, [&] {
                                 for (size_t k = 0; k < r.choice.front.size(); ++k) {
                                     if (r.choice.front[k] == chosen) return r.choice.held[k];
                                 }
                                 return r.choice.held_start;
                             }());
    const truth_choice& c = r.choice;
    const bool all_removed = c.recording_bound && !c.beyond_recording.empty() && c.kept <= 1;
    text +=
        "\nrecord chosen: " + params_text(o.trials[chosen].record) +
        (all_removed   ? " (the start: every other record within the bounds on the held-out "
                         "strokes did worse on the held-out recordings)"
         : chosen == 0 ? " (the start: no record of the front did better on the held-out strokes)"
                       : "") +
        "\n";
    text +=
        "the knee of the front on the held-out strokes: the start and the records of the "
        "searched\nfront are measured on the held-out strokes; of those within the start's "
        "bounds there (the\novershoots within " +
        workbench::fixed(100 * held_overshoot_slack, 0) +
        " % of the start's), on their front, the least added lag within " +
        workbench::fixed(100 * knee_share, 0) + " %\nof the least rest distance\n";
    text += recording_bound_text(r);
    text +=
        "\ntrade-off front of the records tried within the bounds (no other has both less "
        "rest\ndistance and less added lag) and the start, each measured on the held-out "
        "strokes:\n" +
        truth_front_table(o, r.choice);
    text +=
        "\nheld-out curve (each new best of the search, measured on the strokes it did not "
        "see):\n" +
        truth_curve_table(r);
    text += "\nprediction levels at the device's latency (" +
            workbench::fixed(options.latency_ms, 0) +
            " ms), on the held-out strokes: mean distance of\nthe output from the true finger " +
            workbench::fixed(options.latency_ms, 0) +
            " ms later, and against level 0 (no prediction):\n" +
            latency_level_table(r.levels, r.latency_start, r.latency_chosen, options.latency_ms);
    (void)start;
    return text;
}

// The text on standard output: the search, start against best, the front,
// the levels, the held-out recordings, the workbench's table, the record.
std::string result_text(const tune_options& options, const device_record& start,
                        const tune_result& r, const std::string& front,
                        const workbench::stats_table& table) {
    const search_outcome& outcome = r.outcome;
    const device_record& best = outcome.trials[outcome.best].record;
    std::string text;
    text += "recordings: " + r.names + "\n";
    text += "search: " + r.summary_line + "\n";
    text += "objective: " + describe(options.goal) + ", prediction level " +
            std::to_string(options.level) + " (" + level_latency(options.level) + ")\n\n";
    if (r.truth) {
        text += truth_text(options, start, r);
        text +=
            "\nthe recordings' own figures, start and chosen (reported beside: the search "
            "ranks on the truth):\n";
        const objective recording_goal;
        text += head_table(start, best, r.seen.levels[r.at_level].start,
                           r.seen.levels[r.at_level].best, recording_goal);
    } else {
        text += head_table(start, best, r.seen.levels[r.at_level].start,
                           r.seen.levels[r.at_level].best, options.goal);
    }
    const score best_score = outcome.trials[outcome.best].rating;
    if (r.truth) {
        // the recordings' front and curve are not the search's
    } else if (!options.goal.weighted && best_score.jitter_measured && !best_score.feasible) {
        text += "\nno record tried keeps the jitter within " +
                workbench::fixed(options.goal.jitter_target, 2) +
                " of raw: the best is the one with the least jitter\n";
    }
    if (!r.truth) {
        text +=
            "\ntrade-off front of the records tried (no other has both less jitter and less "
            "|lag|):\n" +
            front;
    }
    if (!r.truth && !r.curve.points.empty()) {
        text += "\n" + curve_table(r);
    }
    text +=
        "\nlevel by level, pooled over the recordings (jitter output/raw; lag: best-aligning "
        "shift;\nerror: mean distance of the output from the finger one latency later; "
        "no pred.: the same\nwith the prediction off):\n";
    text += level_table(r.shown_levels);
    if (!options.holdout.empty()) {
        text += "\nheld out, unseen by the search (" + joined_names(options.holdout) + "):\n";
        text += head_table(start, best, r.unseen.levels[r.at_level].start,
                           r.unseen.levels[r.at_level].best, r.truth ? objective{} : options.goal);
        text += "\n" + level_table(r.shown_unseen);
    }
    text += "\nthe workbench's figures at prediction level " + std::to_string(options.level) +
            ", pooled over the recordings:\n";
    text += workbench::format_stats_text(table);
    text += "\nbest record (params file):\n" + params_text(best) + "\n";
    text += "as a tuning line of a recording (setQuillonPara):\n" + para_line(best) + "\n";
    return text;
}

// The held-out curve as the report draws it, NaN where a figure was not
// measured: on the recordings, jitter and |lag|; on truth, the rest
// distance and the added lag; each on what the search saw and on what it
// did not.
held_out_curve drawn_curve(const tune_result& r) {
    held_out_curve drawn;
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (r.truth) {
        curve_line lines[] = {
            {"searched rest distance", "RMS distance from the resting finger (mm)", false, {}},
            {"held-out rest distance", "RMS distance from the resting finger (mm)", true, {}},
            {"searched added lag", "added lag (ms)", false, {}},
            {"held-out added lag", "added lag (ms)", true, {}}};
        for (size_t k = 0; k < r.curve.points.size(); ++k) {
            const holdout_point& p = r.curve.points[k];
            const truth_summary& seen = r.outcome.trials[p.trial].figures.truth;
            drawn.records.push_back(static_cast<double>(p.records));
            lines[0].values.push_back(seen.rest_rms_mm);
            lines[1].values.push_back(p.held.truth.rest_rms_mm);
            lines[2].values.push_back(seen.added_lag_ms);
            lines[3].values.push_back(p.held.truth.added_lag_ms);
            if (p.trial == r.choice.chosen) drawn.chosen = static_cast<long>(k);
        }
        drawn.lines.assign(std::begin(lines), std::end(lines));
        return drawn;
    }
    drawn.chosen = static_cast<long>(r.curve.chosen);
    curve_line lines[] = {{"searched jitter", "jitter, output / raw", false, {}},
                          {"held-out jitter", "jitter, output / raw", true, {}},
                          {"searched |lag|", "|lag| (ms)", false, {}},
                          {"held-out |lag|", "|lag| (ms)", true, {}}};
    for (const holdout_point& p : r.curve.points) {
        const candidate_figures& seen = r.outcome.trials[p.trial].figures;
        drawn.records.push_back(static_cast<double>(p.records));
        lines[0].values.push_back(seen.jitter.ratio_defined ? seen.jitter.ratio : none);
        lines[1].values.push_back(p.held.jitter.ratio_defined ? p.held.jitter.ratio : none);
        lines[2].values.push_back(seen.lag.frames > 0 ? lag_size_ms(seen) : none);
        lines[3].values.push_back(p.held.lag.frames > 0 ? lag_size_ms(p.held) : none);
    }
    drawn.lines.assign(std::begin(lines), std::end(lines));
    return drawn;
}

std::string result_page(const tune_options& options, tune_result& r, const std::string& front,
                        const workbench::stats_table& table) {
    report_input page;
    page.title = "Tuning search: " + r.names;
    page.subtitle = r.summary_line + "; prediction level " + std::to_string(options.level);
    page.objective = describe(options.goal);
    page.has_target = !options.goal.weighted && !r.truth;
    page.jitter_target = options.goal.jitter_target;
    page.outcome = &r.outcome;
    page.start = 0;
    page.start_run = &r.seen.start_run;
    page.best_run = &r.seen.best_run;
    page.stroke_sources = r.seen.stroke_sources;
    page.figures = table;
    page.level_text = level_table(r.shown_levels);
    if (!options.holdout.empty()) {
        page.level_text += "\nheld out, unseen by the search:\n" + level_table(r.shown_unseen);
    }
    page.front_text = front;
    if (r.truth) {
        page.curve_text = truth_curve_table(r);
        page.curve = drawn_curve(r);
        page.searched_best = static_cast<long>(r.choice.searched_best);
        page.front_text = truth_front_table(r.outcome, r.choice) + recording_bound_text(r);
        page.level_text +=
            "\nprediction levels at the device's latency, held out:\n" +
            latency_level_table(r.levels, r.latency_start, r.latency_chosen, options.latency_ms);
    } else if (!r.curve.points.empty()) {
        page.curve_text = curve_table(r);
        page.curve = drawn_curve(r);
        page.searched_best = static_cast<long>(r.curve.searched_best);
    }
    return report_page(page);
}

// Start and best at every level, over the recordings and the held-out ones.
bool measure_start_and_best(const tune_options& options, const device_record& start, run_pool& pool,
                            const std::vector<std::string>& holdout_devices, double density,
                            tune_result& r, std::string& error) {
    const device_record& best = r.outcome.trials[r.outcome.best].record;
    if (!measure_levels(pool, start, best, r.levels, density, !options.report_path.empty(),
                        options.level, r.seen, error)) {
        return false;
    }
    if (!options.holdout.empty()) {
        run_pool holdout_pool(options.holdout, r.jobs);
        holdout_pool.use_devices(holdout_devices, options.device);
        if (!measure_levels(holdout_pool, start, best, r.levels, density, false, options.level,
                            r.unseen, error)) {
            return false;
        }
    }
    r.at_level = static_cast<size_t>(std::find(r.levels.begin(), r.levels.end(), options.level) -
                                     r.levels.begin());
    for (size_t l = 0; l < r.levels.size(); ++l) {
        const bool asked = std::find(options.levels.begin(), options.levels.end(), r.levels[l]) !=
                           options.levels.end();
        if (asked || r.levels[l] == options.level) {
            r.shown_levels.push_back(r.seen.levels[l]);
            if (!options.holdout.empty()) r.shown_unseen.push_back(r.unseen.levels[l]);
        }
    }
    return true;
}

// The truth objective's strokes: each recording's panel fitted, its strokes
// simulated from the seed (or, with --truth, the recordings themselves with
// their true path), and the held-out suite from the next seed, of the
// held-out recordings' panels when there are some.
bool prepare_suites(const tune_options& options, run_pool& pool,
                    const std::vector<std::string>& holdout_devices, unsigned jobs,
                    truth_suite& searched, truth_suite& held, std::string& error) {
    std::vector<panel::panel_model> models;
    if (!pool.fit_panels(models, error)) return false;
    if (options.truths.empty()) {
        if (!searched.simulate(models, options.seed, error)) return false;
    } else {
        std::vector<double> densities;
        for (const panel::panel_model& m : models) densities.push_back(m.density_px_per_cm);
        if (!searched.take(options.recordings, options.truths, densities, error)) return false;
    }
    std::vector<panel::panel_model> held_models = models;
    if (!options.holdout.empty()) {
        run_pool fitting(options.holdout, jobs);
        fitting.use_devices(holdout_devices, options.device);
        if (!fitting.fit_panels(held_models, error)) return false;
    }
    return held.simulate(held_models, options.seed + 1, error);
}

// The records of the searched front on the held-out strokes, the knee of
// their front chosen; then start and chosen at every level, at the
// device's latency.
bool choose_on_held_out(const tune_options& options, run_pool& held_pool, const truth_suite& held,
                        const std::vector<std::string>& holdout_devices, double density,
                        tune_result& r, std::string& error) {
    truth_choice& c = r.choice;
    c.front = truth_candidates(r.outcome);
    c.searched_best = r.outcome.best;
    c.held_start = r.curve.points.front().held.truth;
    std::vector<device_record> records;
    for (size_t i : c.front) records.push_back(r.outcome.trials[i].record);
    std::vector<std::optional<candidate_figures>> figures;
    if (!held_pool.measure_all(records, options.level, density, figures, 0, error)) return false;
    for (const auto& f : figures) c.held.push_back(f->truth);
    // With held-out recordings, their own figures bound the choice too.
    if (!options.holdout.empty()) {
        run_pool recordings(options.holdout, r.jobs);
        recordings.use_devices(holdout_devices, options.device);
        records.push_back(r.outcome.trials[0].record);
        std::vector<workbench::run_figures> on_recordings;
        if (!measure_records(recordings, records, options.level, density, on_recordings, error)) {
            return false;
        }
        c.recording_bound = true;
        c.held_recording_start = bound_figures_of(on_recordings.back());
        on_recordings.pop_back();
        for (const workbench::run_figures& f : on_recordings) {
            c.held_recording.push_back(bound_figures_of(f));
        }
    }
    choose_knee(r.outcome, c);
    r.outcome.best = c.chosen;

    run_pool at_latency(held.recordings(), r.jobs);
    at_latency.use_truth(held.panels(), options.latency_ms);
    for (int32_t level : r.levels) {
        if (!at_latency.measure_all({r.outcome.trials[0].record, r.outcome.trials[c.chosen].record},
                                    level, density, figures, 0, error)) {
            return false;
        }
        r.latency_start.push_back(figures[0]->truth);
        r.latency_chosen.push_back(figures[1]->truth);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // An interrupt, or a closed pipe on standard output, ends every run and
    // removes the temporary files of the outputs.
    replay::install_interrupt_handlers(true);
    replay::reserve_standard_descriptors();
    tune_options options;
    cli::refusal refused;
    if (!parse_command_line(argc, argv, options, refused)) {
        return cli::refuse("quillon-tune", refused, usage_synopsis);
    }
    if (options.help) {
        return cli::answer("quillon-tune", help_text());
    }
    if (options.version) {
        return cli::answer("quillon-tune", "quillon-tune " QUILLON_VERSION "\n");
    }
    std::string error;

    device_record start;
    replay::output_file params_out;
    replay::output_file report_out;
    if (!read_start(options, start, error)) {
        return fail(error);
    }
    std::vector<std::string> devices;
    std::vector<std::string> holdout_devices;
    int status = 1;
    if (!check_recordings(options.recordings, options.device, devices, error, status) ||
        !check_recordings(options.holdout, options.device, holdout_devices, error, status)) {
        fail(error);
        return status;
    }
    // A "-" output is standard output, opened by no file and no input;
    // "--params -" is standard input, read above.
    tune_options files = options;
    for (std::string* path : {&files.output_path, &files.report_path, &files.params_path}) {
        if (workbench::is_standard_output(*path)) path->clear();
    }
    if (!open_outputs(files, params_out, report_out, error)) {
        return fail(error);
    }

    tune_result r;
    r.levels = levels_to_measure(options);
    r.jobs = options.jobs > 0 ? options.jobs : processors_online();
    run_pool pool(options.recordings, r.jobs);
    pool.use_devices(devices, options.device);
    run_pool holdout_pool(options.holdout, 1);
    holdout_pool.use_devices(holdout_devices, options.device);
    // The figures of every candidate use the panel's density, the start's.
    const double density = start.density() > 0 ? start.density() : 146;
    // On truth the search runs on simulated strokes, and holds another
    // seed's out.
    r.truth = options.goal.kind == objective_kind::truth;
    truth_suite searched_suite;
    truth_suite held_suite;
    if (r.truth && !prepare_suites(options, pool, holdout_devices, r.jobs, searched_suite,
                                   held_suite, error)) {
        return fail(error);
    }
    run_pool truth_pool(searched_suite.recordings(), r.jobs);
    truth_pool.use_truth(searched_suite.panels());
    run_pool truth_held_pool(held_suite.recordings(), r.jobs);
    truth_held_pool.use_truth(held_suite.panels());
    if (!search_records(options, start, r.truth ? truth_pool : pool,
                        r.truth ? truth_held_pool : holdout_pool,
                        r.truth || !options.holdout.empty(), density, r.outcome, r.curve,
                        r.search_seconds, error) ||
        (r.truth && !choose_on_held_out(options, truth_held_pool, held_suite, holdout_devices,
                                        density, r, error)) ||
        !measure_start_and_best(options, start, pool, holdout_devices, density, r, error)) {
        return fail(error);
    }
    if (r.truth) {
        r.suites_line =
            "searched: " + std::to_string(searched_suite.strokes()) + " strokes (" +
            (options.truths.empty() ? "simulated, seed " + std::to_string(options.seed) +
                                          ", on the panel fitted to each recording"
                                    : std::string("the recordings, with their true path")) +
            "); held out: " + std::to_string(held_suite.strokes()) +
            " strokes simulated with seed " + std::to_string(options.seed + 1) +
            " on the panel fitted to each " +
            (options.holdout.empty() ? "recording" : "held-out recording");
    }

    r.names = joined_names(options.recordings);
    r.summary_line = std::to_string(r.outcome.trials.size()) + " records measured in " +
                     seconds_text(r.search_seconds) + " (" + std::to_string(r.jobs) +
                     " runs at a time, seed " + std::to_string(options.seed) +
                     "): " + stop_reason(r.outcome, options.patience);
    const std::string front = front_table(r.outcome);
    const workbench::stats_table table = workbench::make_stats_table(
        {{"start", &r.seen.levels[r.at_level].start}, {"best", &r.seen.levels[r.at_level].best}});
    // When an output takes standard output, the summary goes to standard
    // error, and that output is written last, once the files are in place.
    const bool params_to_stdout = workbench::is_standard_output(options.output_path);
    const bool report_to_stdout = workbench::is_standard_output(options.report_path);
    std::FILE* summary = params_to_stdout || report_to_stdout ? stderr : stdout;
    const std::string text = result_text(options, start, r, front, table);
    std::fputs(text.c_str(), summary);
    std::fflush(summary);

    const device_record& best = r.outcome.trials[r.outcome.best].record;
    if (!files.output_path.empty() && !finish_output(params_out, params_text(best) + "\n", error)) {
        return fail(error);
    }
    if (!files.report_path.empty() &&
        !finish_output(report_out, result_page(options, r, front, table), error)) {
        return fail(error);
    }
    if (params_to_stdout &&
        !workbench::write_standard_output(params_text(best) + "\n", "the params file", error)) {
        return fail(error);
    }
    if (report_to_stdout && !workbench::write_standard_output(result_page(options, r, front, table),
                                                              "the report page", error)) {
        return fail(error);
    }
    return 0;
}
