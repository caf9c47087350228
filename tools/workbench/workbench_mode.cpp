#include "workbench/workbench_mode.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "replay_core/child_run.h"
#include "workbench/absinfo.h"
#include "workbench/common_latency.h"
#include "workbench/export.h"
#include "workbench/figure_basis.h"
#include "workbench/figures.h"
#include "workbench/live_figures.h"
#include "workbench/outputs_ahead.h"
#include "files/output_file.h"
#include "workbench/report_page.h"
#include "workbench/standard_streams.h"
#include "run_data/run_builder.h"
#include "quillon_host/touch_driver.h"
#include "workbench/reference_runs.h"
#include "run_data/run_codec.h"
#include "workbench/panel_inputs.h"
#include "workbench/stats_table.h"
#include "workbench/truth_runs.h"
#include "files/temporary_file.h"

namespace workbench {

using replay::device_choice;
using replay::execute_run;
using replay::open_temporary_file;
using replay::output_file;
using replay::progress_meter;
using replay::progress_mode;
using replay::record_fields;
using replay::run_plan;

progress_mode progress_mode_of(progress_choice choice) {
    switch (choice) {
        case progress_choice::always: return progress_mode::always;
        case progress_choice::never: return progress_mode::never;
        case progress_choice::automatic: break;
    }
    return progress_mode::automatic;
}

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
    return 1;
}

struct child_run {
    const run_plan* plan;
    bool primary;                // writes the output and the user's messages
    std::string progress_label;  // empty: the only run so far
};

// Starts a replay in a child process, which hands its run over in
// `handed` (at the end of `shared`, or in a file of its own); with
// `messages`, what the child writes to standard error goes there.
int start_child(const child_run& what, const workbench_options& options, int input, long long start,
                unsigned long long total, const char* input_name, std::FILE* user_log,
                replay::child_run_process& handed, std::FILE* messages = nullptr,
                replay::shared_hand_over* shared = nullptr) {
    const auto body = [&](std::FILE* data) {
        int status = 1;
        if (lseek(input, static_cast<off_t>(start), SEEK_SET) < 0) {
            fail(std::string(input_name) + ": cannot read again: " + std::strerror(errno));
        } else {
            // Each stroke goes to the hand-over file once it ends: the run
            // is never held whole here.
            workbench::run_writer writer;
            const bool begun = writer.begin(data);
            workbench::run_builder builder(what.plan->label, plan_pixel_density(*what.plan),
                                           &writer);
            progress_meter progress(progress_mode_of(options.progress), what.progress_label, total);
            status = execute_run(*what.plan, options, input, input_name,
                                 what.primary && !standard_output_taken(options) ? stdout : nullptr,
                                 what.primary ? user_log : nullptr, &builder, &progress);
            if (status == 0) {
                builder.finish();
                if (!begun || !builder.handed_over()) {
                    status = fail(std::string("cannot hand the run over: ") + std::strerror(errno));
                }
            }
        }
        if (what.primary && status == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
            status = fail(std::string("cannot write the output: ") + std::strerror(errno));
        }
        if (what.primary && status == 0 && user_log != nullptr &&
            (std::fflush(user_log) != 0 || std::ferror(user_log))) {
            status =
                fail((options.log_path.empty() ? std::string("standard error") : options.log_path) +
                     ": cannot write the messages: " + std::strerror(errno));
        }
        return status;
    };
    std::string error;
    if (!replay::start_child_run(body, messages, handed, error, shared)) {
        return fail(error);
    }
    return 0;
}

// A run handed over and read back a stroke at a time from its file.
struct handed_run {
    std::FILE* file = nullptr;
    workbench::run header;  // the run's counts, without strokes
    workbench::run_reader reader;

    handed_run() = default;
    handed_run(const handed_run&) = delete;
    handed_run& operator=(const handed_run&) = delete;
    ~handed_run() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

// Waits for the child and reads back the run it built from where its
// hand-over begins: whole into `result`, or with `kept` a stroke at a time,
// the file kept open (and, when the run owns it, closed with `kept`).
int finish_child(const replay::child_run_process& child, workbench::run& result,
                 handed_run* kept = nullptr) {
    std::FILE* data = child.data;
    replay::child_run_end end;
    std::string error;
    if (!replay::wait_child_run(child.pid, end, error)) {
        if (child.owned) {
            std::fclose(data);
        }
        return fail(error);
    }
    int status = end.signal != 0 ? fail("a run ended with signal " + std::to_string(end.signal))
                                 : end.status;
    if (status == 0) {
        if (fseeko(data, static_cast<off_t>(child.at), SEEK_SET) != 0 ||
            (kept != nullptr ? !kept->reader.open(data, kept->header)
                             : !workbench::read_run(data, result))) {
            status = fail("a run handed over nothing readable");
        }
    }
    if (kept != nullptr && status == 0) {
        kept->file = child.owned ? data : nullptr;
    } else if (child.owned) {
        std::fclose(data);
    }
    return status;
}

// Replays in a child process and reads back the run it built; the run is
// handed over at the end of `shared`.
int replay_in_child(const child_run& what, const workbench_options& options, int input,
                    long long start, unsigned long long total, const char* input_name,
                    std::FILE* user_log, replay::shared_hand_over& shared, workbench::run& result,
                    handed_run* kept = nullptr) {
    replay::child_run_process child;
    const int status = start_child(what, options, input, start, total, input_name, user_log, child,
                                   nullptr, &shared);
    return status != 0 ? status : finish_child(child, result, kept);
}

// Whether a progress line shows on standard error.
bool progress_shown(progress_choice choice) {
    return choice == progress_choice::always ||
           (choice == progress_choice::automatic && isatty(STDERR_FILENO) == 1);
}

// A run started ahead of the point where it is known to be needed: it
// replays beside the others from a reading of the recording of its own,
// and what it writes to standard error waits in a file.
struct early_run {
    run_plan plan;
    int input = -1;
    std::FILE* messages = nullptr;
    replay::child_run_process child;  // pid -1: not running

    early_run() = default;
    early_run(const early_run&) = delete;
    early_run& operator=(const early_run&) = delete;
    ~early_run() { cancel(); }

    void start(const run_plan& p, const workbench_options& options, int shared_input,
               long long start_at, unsigned long long total, const char* input_name) {
        plan = p;
        // A descriptor of its own, with its own offset: the runs read at once.
        const std::string own = "/proc/self/fd/" + std::to_string(shared_input);
        input = open(own.c_str(), O_RDONLY | O_CLOEXEC);
        std::string error;
        messages = input >= 0 ? open_temporary_file(error) : nullptr;
        if (messages == nullptr) {
            cancel();
            return;
        }
        const child_run what{&plan, false, plan.label};
        if (start_child(what, options, input, start_at, total, input_name, nullptr, child,
                        messages) != 0) {
            child = replay::child_run_process();
            cancel();
        }
    }

    // The run, once needed; its messages go out now, where they would have
    // come had it run only now.
    int finish(workbench::run& result, handed_run* kept) {
        const replay::child_run_process handed = child;
        child = replay::child_run_process();
        const int status = finish_child(handed, result, kept);
        std::rewind(messages);
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, messages)) > 0) {
            std::fwrite(buffer, 1, got, stderr);
        }
        cancel();
        return status;
    }

    // Not needed after all: stopped, and nothing of it kept.
    void cancel() {
        if (child.pid > 0) {
            replay::stop_child_run(child.pid);
        }
        if (child.data != nullptr) {
            std::fclose(child.data);  // always its own file
        }
        child = replay::child_run_process();
        if (messages != nullptr) {
            std::fclose(messages);
            messages = nullptr;
        }
        if (input >= 0) {
            close(input);
            input = -1;
        }
    }
};

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "" : i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

std::string describe(const workbench_options& options, const std::vector<run_plan>& plans) {
    std::string text;
    if (options.compare == compare_choice::params) {
        text = "device records " + joined(options.compare_params);
    } else if (options.device == device_choice::params_file) {
        text = "device record " + options.params_path;
    } else if (options.device == device_choice::no_device) {
        text = "no device";
    } else if (options.device == device_choice::ioctl_error) {
        text = "device record unreadable";
    } else {
        text = "default device record";
    }
    if (options.compare == compare_choice::levels) {
        std::vector<std::string> levels;
        for (const int32_t level : options.compare_levels) {
            levels.push_back(std::to_string(level));
        }
        text += ", prediction levels " + joined(levels);
    } else if (plans[0].level_given) {
        text += ", prediction level " + std::to_string(plans[0].level);
    }
    for (const auto& property : options.properties) {
        text += ", " + property.first + "=" + property.second;
    }
    return text;
}

// What stands behind a run, for the report's legend: the device record
// with its 17 values and where it came from, and the prediction level.
std::string run_settings(const workbench_options& options, const run_plan& plan) {
    std::string text;
    const int32_t* record = nullptr;
    switch (plan.device) {
        case device_choice::default_record:
            text = "default device record";
            record = quillon_host::default_touch_record;
            break;
        case device_choice::params_file:
            text = "params file " + plan.params_path;
            record = plan.record;
            break;
        case device_choice::no_device: text = "no device"; break;
        case device_choice::ioctl_error: text = "device record unreadable"; break;
    }
    if (record != nullptr) {
        text += ":";
        for (int i = 0; i < record_fields; ++i) {
            text += " " + std::to_string(record[i]);
        }
    }
    if (plan.prediction_off) {
        text += "; prediction off";
    } else if (plan.level_given) {
        text += "; prediction level " + std::to_string(plan.level);
    } else {
        text += "; no prediction level set";
    }
    for (const auto& property : options.properties) {
        text += "; " + property.first + "=" + property.second;
    }
    return text;
}

// Writes `text` to `path` through a temporary file renamed into place at
// the end: an older file stays whole unless the new one is.
bool replace_file(const std::string& path, const char* what, const std::string& text) {
    output_file file;
    std::string error;
    if (is_standard_output(path)) {
        if (!write_standard_output(text, what, error)) {
            fail(error);
            return false;
        }
        return true;
    }
    if (!file.open(path, what, error)) {
        fail(error);
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
        fail(path + ": cannot write " + what + ": " + std::strerror(errno));
        return false;
    }
    if (!file.commit(error)) {
        fail(error);
        return false;
    }
    return true;
}

bool commit_export(output_file& file) {
    std::string error;
    if (!file.commit(error)) {
        fail(error);
        return false;
    }
    return true;
}

// Writes every frame of every run to `path` a stroke at a time, through a
// temporary file renamed into place at the end.
bool export_frames(const std::string& path, const std::vector<workbench::exported_strokes>& runs,
                   const workbench::frame_columns* extra) {
    if (is_standard_output(path)) {
        errno = 0;
        const workbench::export_status status = workbench::write_frames_csv(stdout, runs, extra);
        if (status == workbench::export_status::read_failed) {
            fail("standard output: cannot write the export: a run did not read back");
            return false;
        }
        if (status == workbench::export_status::write_failed || std::fflush(stdout) != 0) {
            fail(std::string("standard output: cannot write the export: ") +
                 (errno != 0 ? std::strerror(errno) : "write error"));
            return false;
        }
        return true;
    }
    output_file file;
    std::string message;
    if (!workbench::write_export_file(path, runs, extra, file, message)) {
        fail(message);
        return false;
    }
    return commit_export(file);
}

}  // namespace

void distinct_labels(std::vector<run_plan>& plans) {
    const auto repeated = [&](size_t i) {
        for (size_t j = 0; j < plans.size(); ++j) {
            if (j != i && plans[j].label == plans[i].label) {
                return true;
            }
        }
        return false;
    };
    std::vector<bool> clash(plans.size());
    for (size_t i = 0; i < plans.size(); ++i) {
        clash[i] = repeated(i);
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        if (clash[i] && !plans[i].params_path.empty()) {
            plans[i].label = plans[i].params_path;
        }
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        clash[i] = repeated(i);
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        if (clash[i]) {
            plans[i].label += " (" + std::string(1, static_cast<char>('A' + i % 26)) + ")";
        }
    }
}

namespace {

// Values beyond a block of summaries' values wait in a temporary file.
constexpr size_t pool_block = size_t{1} << 16;

// What every step of the workbench reads: the command's choices and the
// recording, replayed from offset `start` of `input`.
struct workbench_input {
    const workbench_options& options;
    const std::vector<run_plan>& plans;
    int input;
    long long start;
    unsigned long long total;  // bytes from `start` to the end
    const char* input_name;
    std::FILE* user_log;
    bool several;  // more than one plan: the runs are labelled
    // The figures' settings as far as they are known before the runs, and
    // the still range's source (empty: fitted to the first run's strokes).
    const workbench::figure_settings& settings;
    const workbench::figure_basis& basis;
};

// The runs, as the steps below make them: the library's runs (one per
// plan), then the textbook filters' runs.
struct held_runs {
    // The runs replayed one after the other hand themselves over into this
    // file. Declared before the readers of it: it outlives them.
    replay::shared_hand_over shared;
    // Each run stays in its hand-over file and is read a stroke at a time,
    // for the figures, the export and the report, so that memory goes with
    // the longest stroke (and the page), not with the recording; `runs`
    // holds only their counts.
    std::vector<workbench::run> runs;
    std::vector<std::unique_ptr<handed_run>> handed_runs;
    early_run early;       // a run without the prediction, started ahead
    size_t early_for = 0;  // the plan whose run without the prediction it is

    // Each run with the prediction on has a run without it, perhaps shared.
    std::vector<workbench::run> baselines;  // only their counts: read from files
    std::vector<bool> has_baseline;
    std::vector<std::unique_ptr<handed_run>> handed;
    std::vector<handed_run*> baseline_reader;

    size_t library_runs = 0;
    std::vector<std::string> settings_of;  // what stands behind each run
    // Sized once: the readers keep a reference to their filter.
    std::vector<workbench::reference_filter> filters;
    std::vector<std::unique_ptr<workbench::reference_strokes>> reference_readers;

    // Every run read a stroke at a time from its file.
    std::vector<workbench::stroke_reader*> strokes_of;
    std::vector<workbench::stroke_reader*> without_of;

    std::vector<workbench::run_figures> figures;

    // The library runs' figures gathered while they replay; declared last,
    // so that their threads end first.
    workbench::resolution_reading resolution;  // read while the runs replay
    workbench::followed_run early_followed;    // the run without the prediction started ahead
    bool early_used = false;                   // it became the run without the prediction
    std::vector<std::unique_ptr<workbench::live_figures>> live;
};

// Before a further run is forked: the threads of follow_runs end (the
// figures they gathered are given up; they are computed as before).
void quiet_threads(held_runs& h) {
    h.live.clear();
    h.resolution.join();
}

// Whether the plan's run will most likely report the prediction's output:
// the guess its figures are gathered on while it replays.
bool plan_predicts(const run_plan& plan) {
    return !plan.prediction_off && plan.level_given && plan.level != 0;
}

// The common latency choose_latency will most likely take, as the plans
// tell it: --latency, else the shortest latency a library run predicts at;
// a run given a level predicts at that level's latency from its first event
// (1: 30 ms, 2: 20 ms, any other but 0: 10 ms). 0 when no plan predicts.
double guessed_latency(const workbench_input& in) {
    if (in.options.common_latency_ms > 0) {
        return in.options.common_latency_ms;
    }
    double shortest = 0;
    for (const run_plan& plan : in.plans) {
        if (!plan_predicts(plan)) {
            continue;
        }
        const double latency = plan.level == 1 ? 30.0 : plan.level == 2 ? 20.0 : 10.0;
        if (shortest == 0 || latency < shortest) {
            shortest = latency;
        }
    }
    return shortest;
}

// The density the figures take: the recording's resolution, else
// --density, else each run's device record's (with a warning).
void choose_density(const workbench_options& options, const workbench::panel_resolution& resolution,
                    double record_density, workbench::figure_basis& basis,
                    workbench::figure_settings& settings) {
    if (workbench::pixels_per_cm(resolution) > 0) {
        basis.density_px_per_cm = workbench::pixels_per_cm(resolution);
        basis.density_source = "recording";
        settings.density_px_per_cm = basis.density_px_per_cm;
    } else if (options.density_px_per_cm > 0) {
        basis.density_px_per_cm = options.density_px_per_cm;
        basis.density_source = "option";
        settings.density_px_per_cm = basis.density_px_per_cm;
    } else {
        basis.density_px_per_cm = record_density;
        basis.density_source = "device record";
    }
}

// Starts gathering the figures of the library runs replaying now (the
// first, `first`, and those started ahead), each held against the run
// without the prediction started ahead when it predicts, with their
// figures at the guessed common latency beside, and reading the
// recording's resolution. Once every run is started: no process may be
// forked while these threads run (a lock one of them holds would stay
// locked in the child); see quiet_threads.
void follow_runs(const workbench_input& in, held_runs& h, const replay::child_run_process& first,
                 const std::vector<std::unique_ptr<early_run>>& ahead, size_t pool_block) {
    h.resolution.start(in.input, in.start);
    // A comparison of more runs keeps its threads and open files few.
    constexpr size_t most_followed = 2;
    if (in.plans.size() > most_followed) {
        return;
    }
    if (h.early.child.pid > 0) {
        h.early_followed.file = h.early.child.data;
        h.early_followed.at = h.early.child.at;
    }
    // The density and the still range the figures will take, as the
    // finished runs will give them: the resolution is read first (it is
    // the density when the recording states one), and a still range that
    // is fitted is fitted by each gatherer to its run's strokes first.
    workbench::figure_settings settings = in.settings;
    workbench::figure_basis basis = in.basis;
    choose_density(in.options, h.resolution.get(in.input, in.start),
                   plan_pixel_density(in.plans[0]), basis, settings);
    const bool fit_still = basis.still_source.empty();
    const double latency_ms = guessed_latency(in);
    h.live.resize(in.plans.size());
    for (size_t i = 0; i < in.plans.size(); ++i) {
        const replay::child_run_process* child = i == 0 ? &first
                                                 : ahead[i] != nullptr && ahead[i]->child.pid > 0
                                                     ? &ahead[i]->child
                                                     : nullptr;
        if (child == nullptr) {
            continue;
        }
        const run_plan& plan = in.plans[i];
        workbench::run guess;
        guess.label = plan.label;
        guess.pixel_density = plan_pixel_density(plan);
        guess.has_prediction_output = plan_predicts(plan);
        workbench::followed_run mine;
        mine.file = child->data;
        mine.at = child->at;
        const bool against_early = h.early_followed.file != nullptr && plan_predicts(plan);
        if (plan_predicts(plan) && !against_early) {
            continue;  // its run without the prediction is replayed later, after these threads
        }
        h.live[i] = std::make_unique<workbench::live_figures>();
        const workbench::still_fit fit{fit_still, basis.density_px_per_cm};
        if (!h.live[i]->start(guess, settings, fit, pool_block, mine,
                              against_early ? &h.early_followed : nullptr, latency_ms)) {
            h.live[i].reset();
        }
    }
}

// The library's runs, one per plan, each in a child process; the first
// writes the output and the user's messages.
int replay_library_runs(const workbench_input& in, held_runs& h) {
    const std::vector<run_plan>& plans = in.plans;
    // A single run's run without the prediction, which it most often needs,
    // replays beside it when no progress line shows; with prediction levels
    // compared, so does the one they share, that of the first level that
    // predicts as far as the command line tells (a guess: when another run
    // turns out to need it, that one's is made as before).
    if (!progress_shown(in.options.progress)) {
        bool guessed = plans.size() == 1;
        for (size_t i = 0;
             i < plans.size() && !guessed && in.options.compare == compare_choice::levels; ++i) {
            if (plans[i].level_given && plans[i].level != 0) {
                h.early_for = i;
                guessed = true;
            }
        }
        if (guessed) {
            run_plan plan = plans[h.early_for];
            plan.label += " without prediction";
            plan.prediction_off = true;
            h.early.start(plan, in.options, in.input, in.start, in.total, in.input_name);
        }
    }

    h.runs.resize(plans.size());
    h.handed_runs.resize(plans.size());
    // The runs after the first replay beside it when no progress line
    // shows (they write neither the output nor the user's messages); what
    // they write to standard error comes out in their turn.
    // Each run started ahead keeps a hand-over file of its own open until the
    // end, so only the first few are: the others hand themselves over into
    // the shared file, and a comparison of many records keeps a few files
    // open.
    constexpr size_t most_ahead = 8;
    std::vector<std::unique_ptr<early_run>> ahead(plans.size());
    if (in.several && !progress_shown(in.options.progress)) {
        for (size_t i = 1; i < plans.size() && i <= most_ahead; ++i) {
            ahead[i] = std::make_unique<early_run>();
            ahead[i]->start(plans[i], in.options, in.input, in.start, in.total, in.input_name);
        }
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        const child_run what{&plans[i], i == 0, in.several ? plans[i].label : std::string()};
        h.handed_runs[i] = std::make_unique<handed_run>();
        int status = 0;
        if (ahead[i] != nullptr && ahead[i]->child.pid > 0) {
            status = ahead[i]->finish(h.runs[i], h.handed_runs[i].get());
        } else {
            quiet_threads(h);
            replay::child_run_process child;
            status = start_child(what, in.options, in.input, in.start, in.total, in.input_name,
                                 in.user_log, child, nullptr, &h.shared);
            if (status == 0) {
                // The runs side by side (no progress line): their figures
                // are gathered meanwhile.
                if (i == 0 && !progress_shown(in.options.progress)) {
                    follow_runs(in, h, child, ahead, pool_block);
                }
                status = finish_child(child, h.runs[i], h.handed_runs[i].get());
            }
        }
        if (status != 0) {
            return status;
        }
        h.runs[i] = h.handed_runs[i]->header;
        if (i < h.live.size() && h.live[i] != nullptr) {
            // The counts compute_figures is given (the recorded density is
            // added to every run below).
            workbench::run header = h.runs[i];
            header.recorded_density =
                workbench::pixels_per_cm(h.resolution.get(in.input, in.start));
            h.live[i]->ended(header, h.handed_runs[i]->reader.strokes(),
                             h.handed_runs[i]->reader.settling());
        }
    }
    return 0;
}

// Runs with the prediction on are held against the same run without it.
// Runs that differ in the prediction level only share that run. Those runs
// are read a stroke at a time.
int replay_runs_without_prediction(const workbench_input& in, held_runs& h) {
    const std::vector<run_plan>& plans = in.plans;
    const auto predicted = [&](size_t i) { return h.handed_runs[i]->reader.prediction_was_on(); };
    h.baselines.resize(plans.size());
    h.has_baseline.assign(plans.size(), false);
    h.handed.resize(plans.size());
    h.baseline_reader.assign(plans.size(), nullptr);
    for (size_t i = 0; i < plans.size(); ++i) {
        if (!predicted(i)) {
            continue;
        }
        if (in.options.compare == compare_choice::levels) {
            bool shared = false;
            for (size_t j = 0; j < i && !shared; ++j) {
                if (h.has_baseline[j]) {
                    h.baseline_reader[i] = h.baseline_reader[j];
                    h.has_baseline[i] = true;
                    shared = true;
                }
            }
            if (shared) {
                continue;
            }
        }
        h.handed[i] = std::make_unique<handed_run>();
        h.baseline_reader[i] = h.handed[i].get();
        int status = 0;
        if (i == h.early_for && h.early.child.pid > 0) {
            status = h.early.finish(h.baselines[i], h.baseline_reader[i]);
            if (status == 0 && h.early_followed.file != nullptr) {
                h.early_used = true;
                h.early_followed.end->ended(h.baseline_reader[i]->reader.strokes(),
                                            h.baseline_reader[i]->reader.settling());
            }
        } else {
            run_plan plan = plans[i];
            plan.label += " without prediction";
            plan.prediction_off = true;
            const child_run what{&plan, false, plan.label};
            quiet_threads(h);
            status = replay_in_child(what, in.options, in.input, in.start, in.total, in.input_name,
                                     nullptr, h.shared, h.baselines[i], h.baseline_reader[i]);
        }
        if (status != 0) {
            return status;
        }
        h.has_baseline[i] = true;
    }
    h.early.cancel();
    return 0;
}

// The textbook filters on the first run's raw strokes, as further runs,
// a stroke at a time from the first run's file.
int add_reference_runs(const workbench_input& in, held_runs& h) {
    h.library_runs = h.runs.size();
    for (size_t i = 0; i < h.library_runs; ++i) {
        h.settings_of.push_back(run_settings(in.options, in.plans[i]));
    }
    const std::vector<std::string>& references = in.options.references;
    h.filters.resize(references.size());
    for (size_t k = 0; k < references.size(); ++k) {
        std::string error;
        if (!workbench::parse_reference(references[k], h.filters[k], error)) {
            return fail("--reference: " + error);
        }
    }
    for (const workbench::reference_filter& filter : h.filters) {
        h.settings_of.push_back(filter.settings);
        h.reference_readers.push_back(std::make_unique<workbench::reference_strokes>(
            h.runs[0], h.handed_runs[0]->reader, filter));
        h.runs.push_back(h.reference_readers.back()->header());
    }
    return 0;
}

void open_stroke_readers(held_runs& h) {
    for (size_t i = 0; i < h.runs.size(); ++i) {
        if (i < h.library_runs) {
            h.strokes_of.push_back(&h.handed_runs[i]->reader);
        } else {
            h.strokes_of.push_back(h.reference_readers[i - h.library_runs].get());
        }
    }
    h.has_baseline.resize(h.runs.size(), false);
    h.baseline_reader.resize(h.runs.size(), nullptr);
    h.without_of.assign(h.runs.size(), nullptr);
    for (size_t i = 0; i < h.runs.size(); ++i) {
        if (h.has_baseline[i]) {
            h.without_of[i] = &h.baseline_reader[i]->reader;
        }
    }
}

int cannot_compute_figures() {
    return fail(
        "cannot compute the figures: a run did not read back, or their "
        "values could not be kept in a temporary file");
}

// The library's runs from `first`, `count` of them, their figures side by
// side, each on a thread with a reader of its own of the run without the
// prediction (runs may share that run). False, with nothing computed, when a
// reader or a thread cannot be had: those figures are then computed one run
// after the other.
bool library_figures_side_by_side(const workbench::figure_settings& settings, held_runs& h,
                                  size_t first, size_t count, bool& all_read) {
    // Every thread reads through readers of its own: runs handed over one
    // after another share one file, whose position the threads would
    // otherwise move under each other.
    std::vector<std::unique_ptr<workbench::stroke_reader>> own_strokes(count);
    std::vector<std::unique_ptr<workbench::stroke_reader>> own_without(count);
    for (size_t k = 0; k < count; ++k) {
        own_strokes[k] = h.strokes_of[first + k]->clone();
        if (own_strokes[k] == nullptr) {
            return false;
        }
        if (h.without_of[first + k] != nullptr) {
            own_without[k] = h.without_of[first + k]->clone();
            if (own_without[k] == nullptr) {
                return false;
            }
        }
    }
    std::vector<std::thread> threads;
    std::unique_ptr<bool[]> done(new bool[count]());
    bool apart = true;
    for (size_t k = 0; k < count && apart; ++k) {
        try {
            threads.emplace_back([&, k] {
                const size_t i = first + k;
                done[k] =
                    workbench::compute_figures(h.runs[i], *own_strokes[k], settings,
                                               own_without[k].get(), pool_block, h.figures[i]);
            });
        } catch (const std::system_error&) {
            apart = false;
        }
    }
    for (std::thread& t : threads) {
        t.join();
    }
    if (!apart) {
        return false;
    }
    all_read = true;
    for (size_t k = 0; k < count; ++k) {
        all_read = all_read && done[k];
    }
    return true;
}

// Whether the figures gathered for library run `i` while it replayed were
// held against the run without the prediction the finished run is held
// against (or, as it is, against none).
bool held_as_guessed(const held_runs& h, size_t i, const workbench::live_figures& job) {
    const bool against_early = h.early_used && h.handed[h.early_for] != nullptr &&
                               h.without_of[i] == &h.handed[h.early_for]->reader;
    return job.held_against_other_run() ? against_early : h.without_of[i] == nullptr;
}

// The figures gathered while the runs replayed (follow_runs), where the
// run turned out as guessed and was held against the run guessed: true in
// `done` for those runs.
void take_live_figures(const workbench::figure_settings& settings, held_runs& h,
                       std::vector<bool>& done) {
    done.assign(h.runs.size(), false);
    for (size_t i = 0; i < h.live.size() && i < h.library_runs; ++i) {
        workbench::live_figures* job = h.live[i].get();
        if (job == nullptr || !job->started()) {
            continue;
        }
        const bool as_guessed = held_as_guessed(h, i, *job);
        done[i] = job->take(h.figures[i]) && as_guessed &&
                  workbench::same_settings(job->settings(), settings);
    }
}

int compute_run_figures(const workbench::figure_settings& settings, held_runs& h) {
    h.figures.resize(h.runs.size());
    std::vector<bool> done;
    take_live_figures(settings, h, done);
    bool all_done = true;
    for (size_t i = 0; i < h.library_runs; ++i) {
        all_done = all_done && done[i];
    }
    // A few runs at a time: each run's shares open readers and temporary
    // files of their own, and a comparison of many records keeps a few
    // files open.
    constexpr size_t most_side_by_side = 4;
    size_t computed = all_done ? h.library_runs : 0;
    while (h.library_runs > 1 && computed < h.library_runs) {
        const size_t count = std::min(most_side_by_side, h.library_runs - computed);
        bool all_read = false;
        if (!library_figures_side_by_side(settings, h, computed, count, all_read)) {
            break;
        }
        if (!all_read) {
            return cannot_compute_figures();
        }
        computed += count;
    }
    for (size_t i = computed; i < h.runs.size(); ++i) {
        if (done[i]) {
            continue;
        }
        const bool reference = i >= h.library_runs;
        const workbench::run& header =
            reference ? h.reference_readers[i - h.library_runs]->header() : h.runs[i];
        if (!workbench::compute_figures(header, *h.strokes_of[i], settings, h.without_of[i],
                                        pool_block, h.figures[i])) {
            return cannot_compute_figures();
        }
        if (reference) {
            h.runs[i] = header;  // with the events it changed, counted on the way
        }
    }
    return 0;
}

// What --truth and --panel read before the runs: the true strokes, and the
// still range the panel's noise gives (with basis.still_source "panel").
int read_panel_inputs(const workbench_options& options, std::vector<panel::truth_stroke>& truth,
                      workbench::figure_basis& basis) {
    int status = 0;
    if (!options.truth_path.empty() && !load_truth(options.truth_path, truth, status)) {
        return status;
    }
    const double least_cm = workbench::figure_settings().still_range_cm;
    if (options.still_threshold_cm > 0) {
        basis.still_range_cm = options.still_threshold_cm;
        basis.still_source = "option";
        basis.still_why = "from --still-threshold";
    } else if (!options.panel_path.empty()) {
        if (!still_range_of_panel(options.panel_path, least_cm, basis.still_range_cm, status)) {
            return status;
        }
        basis.still_source = "panel";
        basis.still_why = "6 σ of the still noise of " + options.panel_path + " (at least " +
                          workbench::fixed(least_cm, 2) + " cm)";
    }
    return 0;
}

// The common latency: --latency, else that of the highest level compared,
// which predicts at the shortest latency (a reference filter's when no
// library run predicted).
void choose_latency(const workbench_options& options, const held_runs& h,
                    const std::vector<workbench::labelled_figures>& labelled,
                    workbench::figure_basis& basis) {
    if (options.common_latency_ms > 0) {
        basis.latency_ms = options.common_latency_ms;
        basis.latency_source = "option";
        basis.latency_why = "from --latency";
        return;
    }
    for (const bool library : {true, false}) {
        int chosen = -1;
        for (size_t i = 0; i < h.figures.size(); ++i) {
            const workbench::prediction_figures& p = h.figures[i].error_output;
            if ((i < h.library_runs) == library && p.samples > 0 &&
                (chosen < 0 || p.min_latency_ms < basis.latency_ms)) {
                chosen = static_cast<int>(i);
                basis.latency_ms = p.min_latency_ms;
            }
        }
        if (chosen >= 0) {
            basis.latency_source = library ? "highest level" : "reference filter";
            const std::string& label = labelled[static_cast<size_t>(chosen)].label;
            basis.latency_why = !library ? "that of " + label
                                : h.library_runs == 1
                                    ? std::string("the run's own")
                                    : "that of " + label + ", the highest level compared";
            return;
        }
    }
    basis.latency_source = "none";
    basis.latency_why = "no run predicts";
}

// The figures after the table: every run at the common latency (--latency)
// and against the true path (--truth), as text, HTML and JSON members.
struct further_figures {
    std::string text;                             // after the --stats table
    std::string html;                             // after the report's table
    std::vector<workbench::run_members> members;  // of each run in --stats-json
    truth_outputs truth;
};

int compute_further_figures(const workbench_input& in, held_runs& h,
                            const std::vector<workbench::labelled_figures>& labelled,
                            const workbench::figure_settings& settings,
                            const workbench::figure_basis& basis,
                            const std::vector<panel::truth_stroke>& truth, further_figures& out) {
    const workbench_options& options = in.options;
    std::vector<std::string> labels;
    for (const workbench::labelled_figures& l : labelled) {
        labels.push_back(l.label);
    }
    out.text += workbench::basis_text(basis);
    out.html += workbench::basis_html(basis);
    out.members.push_back(
        {"basis", std::vector<std::string>(h.runs.size(), workbench::basis_json(basis))});
    // Every run against the finger one common latency later.
    if (basis.latency_ms > 0) {
        std::vector<workbench::common_latency_figures> at_latency(h.runs.size());
        workbench::run_members latency_members{"common_latency", {}};
        for (size_t i = 0; i < h.runs.size(); ++i) {
            // Those gathered while the run replayed, when gathered at this
            // latency, else computed now.
            workbench::live_figures* job = i < h.live.size() ? h.live[i].get() : nullptr;
            const bool live = job != nullptr && i < h.library_runs &&
                              job->take_common_latency(basis.latency_ms, settings, at_latency[i]) &&
                              held_as_guessed(h, i, *job);
            if (!live && !workbench::common_latency(*h.strokes_of[i], h.without_of[i],
                                                    basis.latency_ms, settings, at_latency[i])) {
                return fail(
                    "cannot compute the figures at the common latency: a run did not "
                    "read back");
            }
            at_latency[i].chosen_by = basis.latency_why;
            latency_members.values.push_back(workbench::common_latency_json(at_latency[i]));
        }
        out.text += workbench::common_latency_table(labels, at_latency);
        out.html += workbench::common_latency_html(labels, at_latency);
        out.members.push_back(latency_members);
    }
    if (!options.truth_path.empty()) {
        if (!truth_for_runs(truth, options.truth_path, labels, h.strokes_of,
                            basis.density_px_per_cm, basis.latency_ms, out.truth)) {
            return fail("cannot compute the figures against the truth: a run did not read back");
        }
        out.text += out.truth.table;
        out.html += out.truth.html;
        out.members.push_back({"truth", out.truth.json});
    }
    return 0;
}

void warn(const workbench_input& in, const std::string& line) {
    if (in.user_log != nullptr) {
        std::fflush(in.user_log);
    }
    std::fprintf(stderr, "quillon-replay: warning: %s\n", line.c_str());
}

// --stats, --export and --stats-json.
int write_figures(const workbench_input& in, const held_runs& h,
                  const workbench::stats_table& table, const further_figures& further,
                  workbench::export_ahead& ahead) {
    if (in.options.stats) {
        if (in.user_log != nullptr) {
            std::fflush(in.user_log);
        }
        const std::string text = workbench::format_stats_text(table) + further.text;
        if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size() ||
            std::fflush(stderr) != 0) {
            return fail(std::string("cannot write the figures: ") + std::strerror(errno));
        }
    }
    std::vector<workbench::exported_run> exported;
    for (size_t i = 0; i < h.runs.size(); ++i) {
        exported.push_back({&h.runs[i], h.settings_of[i], &h.figures[i]});
    }
    if (ahead.started()) {
        std::string message;
        if (!ahead.finish(message)) {
            return fail(message);
        }
    } else if (!in.options.export_path.empty()) {
        std::vector<workbench::exported_strokes> frames;
        for (size_t i = 0; i < h.runs.size(); ++i) {
            frames.push_back({h.runs[i].label, h.strokes_of[i]});
        }
        if (!export_frames(in.options.export_path, frames,
                           in.options.truth_path.empty() ? nullptr : &further.truth.columns)) {
            return 1;
        }
    }
    if (!in.options.stats_json_path.empty() &&
        !replace_file(in.options.stats_json_path, "the figures file",
                      workbench::stats_json(in.input_name, exported, further.members))) {
        return 1;
    }
    return 0;
}

int write_report(const workbench_input& in, held_runs& h,
                 const workbench::panel_resolution& resolution,
                 const std::vector<std::string>& density_warnings,
                 const workbench::stats_table& table, const further_figures& further,
                 const workbench::figure_settings& settings,
                 const std::vector<panel::truth_stroke>& truth, std::FILE* report,
                 workbench::report_ahead& ahead) {
    const workbench_options& options = in.options;
    workbench::report_input page;
    page.title = in.input_name;
    page.subtitle = describe(options, in.plans);
    if (workbench::pixels_per_cm(resolution) > 0) {
        page.subtitle +=
            "; the recording gives the panel's resolution as " +
            std::to_string(resolution.x_per_mm > 0 ? resolution.x_per_mm : resolution.y_per_mm) +
            " units/mm (" + workbench::fixed(workbench::pixels_per_cm(resolution), 0) + " px/cm)";
    }
    if (!options.picked_device_path.empty()) {
        page.subtitle += "; device " + options.picked_device_path +
                         " replayed, the other devices' events passed unchanged";
    }
    page.warnings = density_warnings;
    for (size_t i = 0; i < h.runs.size(); ++i) {
        page.runs.push_back(&h.runs[i]);
        page.run_settings.push_back(h.settings_of[i]);
        page.run_strokes.push_back(h.strokes_of[i]);
        page.without_strokes.push_back(h.without_of[i]);
    }
    page.figures = table;
    page.figures_after = further.html;
    page.settings = settings;
    page.truth = options.truth_path.empty() ? nullptr : &truth;
    // Written as it is made: the page is never held whole.
    switch (workbench::write_report_page(page, report, ahead.take())) {
        case workbench::report_status::ok: break;
        case workbench::report_status::read_failed:
            return fail(options.report_path + ": cannot write the report: a run did not read back");
        case workbench::report_status::write_failed:
            return fail(options.report_path + ": cannot write the report: " + std::strerror(errno));
    }
    if (std::fflush(report) != 0) {
        return fail(options.report_path + ": cannot write the report: " + std::strerror(errno));
    }
    return 0;
}

}  // namespace

int run_workbench(const workbench_options& options, const std::vector<run_plan>& plans, int input,
                  long long start, const char* input_name, std::FILE* user_log, std::FILE* report) {
    const off_t end = lseek(input, 0, SEEK_END);
    const unsigned long long total = end > start ? static_cast<unsigned long long>(end - start) : 0;
    std::vector<panel::truth_stroke> truth;
    workbench::figure_basis basis;
    int status = read_panel_inputs(options, truth, basis);
    if (status != 0) {
        return status;
    }
    // The settings the figures gathered while the runs replay start from;
    // the density and a fitted still range are settled in follow_runs.
    workbench::figure_settings guessed;
    guessed.settling_apart = true;
    if (!basis.still_source.empty()) {
        guessed.still_range_cm = basis.still_range_cm;
    }
    const workbench_input in{options,          plans,   input, start, total, input_name, user_log,
                             plans.size() > 1, guessed, basis};

    held_runs h;
    status = replay_library_runs(in, h);
    if (status == 0) {
        status = replay_runs_without_prediction(in, h);
    }
    if (status != 0) {
        return status;
    }

    // The panel's resolution, where the recording describes its device.
    const workbench::panel_resolution resolution = h.resolution.get(input, start);
    for (workbench::run& r : h.runs) {
        r.recorded_density = workbench::pixels_per_cm(resolution);
    }
    std::vector<std::string> density_warnings;
    for (size_t i = 0; i < plans.size(); ++i) {
        const std::string line = workbench::density_warning(resolution, h.runs[i].pixel_density);
        if (!line.empty()) {
            density_warnings.push_back((in.several ? plans[i].label + ": " : std::string()) + line);
        }
    }

    status = add_reference_runs(in, h);
    if (status != 0) {
        return status;
    }
    open_stroke_readers(h);
    workbench::figure_settings settings;
    settings.settling_apart = true;
    choose_density(options, resolution, h.runs[0].pixel_density, basis, settings);
    if (basis.still_source.empty() &&
        !workbench::fit_still_range(*h.strokes_of[0], basis.density_px_per_cm,
                                    settings.still_range_cm, basis)) {
        return cannot_compute_figures();
    }
    settings.still_range_cm = basis.still_range_cm;
    workbench::export_ahead frames_ahead;
    frames_ahead.start(options.export_path, !options.truth_path.empty(), h.runs, h.strokes_of);
    workbench::report_ahead page_ahead;
    if (report != nullptr) {
        page_ahead.start(in.input_name, h.runs, h.strokes_of, h.without_of, h.settings_of, settings,
                         options.truth_path.empty() ? nullptr : &truth);
    }
    status = compute_run_figures(settings, h);
    if (status != 0) {
        return status;
    }
    std::vector<workbench::labelled_figures> labelled;
    for (size_t i = 0; i < h.runs.size(); ++i) {
        labelled.push_back({i < h.library_runs ? plans[i].label : h.runs[i].label, &h.figures[i]});
    }
    choose_latency(options, h, labelled, basis);
    for (workbench::run_figures& f : h.figures) {
        f.scored_at_common_latency = basis.latency_ms > 0;
    }
    const workbench::stats_table table = workbench::make_stats_table(labelled);
    further_figures further;
    status = compute_further_figures(in, h, labelled, settings, basis, truth, further);
    if (status != 0) {
        return status;
    }

    if (basis.density_source == "device record") {
        warn(in, "the recording gives no resolution: the figures take the device record's " +
                     workbench::fixed(basis.density_px_per_cm, 0) +
                     " px/cm (set it with --density)");
    }
    for (const std::string& line : density_warnings) {
        warn(in, line);
    }
    // A run the library followed on no stroke at all gets a line of its own.
    for (size_t i = 0; i < h.library_runs; ++i) {
        const std::string line = workbench::not_engaged_warning(h.figures[i].engagement);
        if (!line.empty()) {
            warn(in, (in.several ? plans[i].label + ": " : std::string()) + line);
        }
    }

    status = write_figures(in, h, table, further, frames_ahead);
    if (status == 0 && report != nullptr) {
        status = write_report(in, h, resolution, density_warnings, table, further, settings, truth,
                              report, page_ahead);
    }
    return status;
}

}  // namespace workbench
