// quillon-tune: searches the device record for a panel from recordings of
// it. Every candidate record replays each recording through libquillon in
// a process of its own, and is judged by the workbench's figures pooled
// over the recordings; the best is written as a params file, compared with
// the start level by level, and shown on a report page.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "evaluation.h"
#include "interrupts.h"
#include "output_file.h"
#include "params_file.h"
#include "pool.h"
#include "progress_line.h"
#include "record.h"
#include "report.h"
#include "search.h"
#include "shared/version.h"
#include "standard_streams.h"
#include "stats_table.h"
#include "summary_text.h"

namespace {

using namespace tune;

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

std::string seconds_text(double s) { return workbench::fixed(s, 1) + " s"; }

struct measured_set {
    std::vector<workbench::run> start_runs;  // per level, pooled
    std::vector<workbench::run> best_runs;
    std::vector<level_comparison> levels;
    std::vector<std::string> stroke_sources;  // the recording of each pooled stroke
};

// Start and best at every level of `levels` (which holds 0), over the
// pool's recordings, with the workbench's full figures; a level with the
// prediction on is held against level 0 for the error without prediction.
bool measure_levels(run_pool& pool, const device_record& start, const device_record& best,
                    const std::vector<int32_t>& levels, double density, measured_set& out,
                    std::string& error) {
    std::vector<run_request> requests;
    for (const device_record* r : {&start, &best}) {
        for (int32_t level : levels) {
            for (size_t k = 0; k < pool.recordings().size(); ++k) {
                requests.push_back({*r, level, k});
            }
        }
    }
    std::vector<run_result> results;
    if (!pool.run_all(requests, results, 0, error)) {
        return false;
    }
    const size_t per_set = pool.recordings().size();
    auto pooled = [&](size_t which, size_t level_index) {
        std::vector<workbench::run> runs;
        const size_t first = (which * levels.size() + level_index) * per_set;
        for (size_t k = 0; k < per_set; ++k) {
            runs.push_back(std::move(results[first + k].run));
            if (which == 0 && level_index == 0) {
                out.stroke_sources.insert(out.stroke_sources.end(), runs.back().strokes.size(),
                                          base_name(pool.recordings()[k]));
            }
        }
        return pool_runs(runs, which == 0 ? "start" : "best", density);
    };
    for (size_t l = 0; l < levels.size(); ++l) {
        out.start_runs.push_back(pooled(0, l));
        out.best_runs.push_back(pooled(1, l));
    }
    const size_t off = static_cast<size_t>(
        std::find(levels.begin(), levels.end(), 0) - levels.begin());
    for (size_t l = 0; l < levels.size(); ++l) {
        level_comparison c;
        c.level = levels[l];
        const bool on = levels[l] != 0;
        c.start = workbench::compute_figures(out.start_runs[l], {},
                                             on ? &out.start_runs[off] : nullptr);
        c.best = workbench::compute_figures(out.best_runs[l], {},
                                            on ? &out.best_runs[off] : nullptr);
        out.levels.push_back(c);
    }
    return true;
}

std::string stop_reason(const search_outcome& o) {
    if (o.out_of_records) return "the limit of records was reached";
    if (o.out_of_time) return "the time budget ran out";
    if (o.exhausted) return "no record near an optimum was left to try";
    return "done";
}

}  // namespace

int main(int argc, char** argv) {
    // An interrupt, or a closed pipe on standard output, ends every run and
    // removes the temporary files of the outputs.
    replay::install_interrupt_handlers(true);
    replay::reserve_standard_descriptors();
    tune_options options;
    std::string error;
    if (!parse_command_line(argc, argv, options, error)) {
        std::fprintf(stderr, "quillon-tune: %s\n%s", error.c_str(), usage_synopsis);
        return 2;
    }
    if (options.help) {
        std::fputs(usage_synopsis, stdout);
        std::fputs(usage_details, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("quillon-tune " QUILLON_VERSION "\n", stdout);
        return 0;
    }

    device_record start = default_record();
    if (!options.params_path.empty()) {
        int32_t fields[replay::record_fields];
        if (!replay::read_params_file(options.params_path, fields, error)) {
            return fail(error);
        }
        std::copy(fields, fields + record_fields, start.field.begin());
    }
    if (start.enable() != 1) {
        return fail("the starting record has enable " + std::to_string(start.enable()) +
                    ": the library would stand aside (enable must be 1)");
    }
    for (const std::vector<std::string>* files : {&options.recordings, &options.holdout}) {
        for (const std::string& file : *files) {
            const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return fail(file + ": cannot open: " + std::strerror(errno));
            }
            close(fd);
        }
    }

    // The outputs are no input, and are opened before the search, so that
    // one that cannot be written is known before the time is spent.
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
            return fail(error);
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
        return fail(error);
    }
    replay::output_file params_out;
    if (!options.output_path.empty() &&
        !params_out.open(options.output_path, "the params file", error)) {
        return fail(error);
    }
    replay::output_file report_out;
    if (!options.report_path.empty() &&
        !report_out.open(options.report_path, "the report file", error)) {
        return fail(error);
    }

    std::vector<int32_t> levels = options.levels;
    for (int32_t needed : {options.level, int32_t{0}}) {
        if (std::find(levels.begin(), levels.end(), needed) == levels.end()) {
            levels.push_back(needed);
        }
    }
    std::sort(levels.begin(), levels.end());

    const unsigned jobs = options.jobs > 0 ? options.jobs : processors_online();
    run_pool pool(options.recordings, jobs);
    // The figures of every candidate use the panel's density, the start's.
    const double density = start.density() > 0 ? start.density() : 146;

    const int64_t began = now_ns();
    search_settings settings;
    settings.seed = options.seed;
    settings.max_records = options.max_runs;
    settings.deadline_ns =
        options.budget_s > 0 ? began + static_cast<int64_t>(options.budget_s * 1e9) : 0;
    settings.search_density = options.search_density;

    progress_line line(options.progress);
    size_t records_done = 0;
    std::string best_text = "measuring the start";
    auto show = [&](bool now) {
        std::string text = std::to_string(records_done) + " records measured, " + best_text;
        if (settings.deadline_ns != 0) {
            const double left = std::max<double>(0, (settings.deadline_ns - now_ns()) / 1e9);
            text += ", " + workbench::fixed(left, 0) + " s left";
        }
        line.update(text, now);
    };
    const measure_fn measure = [&](const std::vector<device_record>& records,
                                   std::vector<std::optional<candidate_figures>>& figures,
                                   std::string& why) {
        return pool.measure_all(records, options.level, density, figures, settings.deadline_ns,
                                why, [&] {
                                    ++records_done;
                                    show(false);
                                });
    };
    search_outcome outcome;
    const bool searched = run_search(start, options.goal, settings, measure, outcome, error,
                                     [&](const search_outcome& o) {
                                         const candidate_figures& f = o.trials[o.best].figures;
                                         best_text = "best jitter " +
                                                     (f.jitter.ratio_defined
                                                          ? workbench::fixed(f.jitter.ratio, 3)
                                                          : std::string("-")) +
                                                     ", |lag| " +
                                                     workbench::fixed(lag_size_ms(f), 2) + " ms";
                                         show(false);
                                     });
    const double search_seconds = (now_ns() - began) / 1e9;
    if (!searched) {
        line.finish();
        return fail(error);
    }
    show(true);
    line.finish();

    const device_record& best = outcome.trials[outcome.best].record;
    measured_set seen;
    if (!measure_levels(pool, start, best, levels, density, seen, error)) {
        return fail(error);
    }
    measured_set unseen;
    if (!options.holdout.empty()) {
        run_pool holdout_pool(options.holdout, jobs);
        if (!measure_levels(holdout_pool, start, best, levels, density, unseen, error)) {
            return fail(error);
        }
    }
    const size_t at_level = static_cast<size_t>(
        std::find(levels.begin(), levels.end(), options.level) - levels.begin());
    std::vector<level_comparison> shown_levels, shown_unseen;
    for (size_t l = 0; l < levels.size(); ++l) {
        const bool asked = std::find(options.levels.begin(), options.levels.end(), levels[l]) !=
                           options.levels.end();
        if (asked || levels[l] == options.level) {
            shown_levels.push_back(seen.levels[l]);
            if (!options.holdout.empty()) shown_unseen.push_back(unseen.levels[l]);
        }
    }

    std::string names;
    for (const std::string& r : options.recordings) {
        names += (names.empty() ? "" : ", ") + base_name(r);
    }
    const std::string summary_line =
        std::to_string(outcome.trials.size()) + " records measured in " +
        seconds_text(search_seconds) + " (" + std::to_string(jobs) + " runs at a time, seed " +
        std::to_string(options.seed) + "): " + stop_reason(outcome);
    std::string text;
    text += "recordings: " + names + "\n";
    text += "search: " + summary_line + "\n";
    text += "objective: " + describe(options.goal) + ", prediction level " +
            std::to_string(options.level) + " (" + level_latency(options.level) + ")\n\n";
    text += head_table(start, best, seen.levels[at_level].start, seen.levels[at_level].best,
                       options.goal);
    const score best_score = outcome.trials[outcome.best].rating;
    if (!options.goal.weighted && !best_score.feasible) {
        text += "\nno record tried keeps the jitter within " +
                workbench::fixed(options.goal.jitter_target, 2) +
                " of raw: the best is the one with the least jitter\n";
    }
    const std::string front = front_table(outcome);
    text += "\ntrade-off front of the records tried (no other has both less jitter and less "
            "|lag|):\n" + front;
    text += "\nlevel by level, pooled over the recordings (jitter output/raw; lag: best-aligning "
            "shift;\nerror: mean distance of the output from the finger one latency later; "
            "no pred.: the same\nwith the prediction off):\n";
    text += level_table(shown_levels);
    if (!options.holdout.empty()) {
        std::string held;
        for (const std::string& r : options.holdout) {
            held += (held.empty() ? "" : ", ") + base_name(r);
        }
        text += "\nheld out, unseen by the search (" + held + "):\n";
        text += head_table(start, best, unseen.levels[at_level].start,
                           unseen.levels[at_level].best, options.goal);
        text += "\n" + level_table(shown_unseen);
    }
    const workbench::stats_table table = workbench::make_stats_table(
        {{"start", &seen.levels[at_level].start}, {"best", &seen.levels[at_level].best}});
    text += "\nthe workbench's figures at prediction level " + std::to_string(options.level) +
            ", pooled over the recordings:\n";
    text += workbench::format_stats_text(table);
    text += "\nbest record (params file):\n" + params_text(best) + "\n";
    text += "as a tuning line of a recording (setQuillonPara):\n" + para_line(best) + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);

    if (!options.output_path.empty() &&
        !finish_output(params_out, params_text(best) + "\n", error)) {
        return fail(error);
    }
    if (!options.report_path.empty()) {
        report_input page;
        page.title = "Tuning search: " + names;
        page.subtitle = summary_line + "; prediction level " + std::to_string(options.level);
        page.objective = describe(options.goal);
        page.has_target = !options.goal.weighted;
        page.jitter_target = options.goal.jitter_target;
        page.outcome = &outcome;
        page.start = 0;
        page.start_run = &seen.start_runs[at_level];
        page.best_run = &seen.best_runs[at_level];
        page.stroke_sources = seen.stroke_sources;
        page.figures = table;
        page.level_text = level_table(shown_levels);
        if (!options.holdout.empty()) {
            page.level_text += "\nheld out, unseen by the search:\n" + level_table(shown_unseen);
        }
        page.front_text = front;
        if (!finish_output(report_out, report_page(page), error)) {
            return fail(error);
        }
    }
    return 0;
}
