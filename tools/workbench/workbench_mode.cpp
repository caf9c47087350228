#include "workbench_mode.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "absinfo.h"
#include "export.h"
#include "figures.h"
#include "interrupts.h"
#include "line_reader.h"
#include "output_file.h"
#include "report_page.h"
#include "run_builder.h"
#include "quillon_host/touch_driver.h"
#include "reference_runs.h"
#include "run_codec.h"
#include "standard_streams.h"
#include "stats_table.h"
#include "temporary_file.h"

namespace replay {
namespace {

progress_mode mode_of(progress_choice choice) {
    switch (choice) {
        case progress_choice::always: return progress_mode::always;
        case progress_choice::never: return progress_mode::never;
        case progress_choice::automatic: break;
    }
    return progress_mode::automatic;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
    return 1;
}

struct child_run {
    const run_plan* plan;
    bool primary;                // writes the output and the user's messages
    std::string progress_label;  // empty: the only run so far
};

// The runs replayed one after the other hand themselves over into one
// file, each after the last, so that any number of runs keeps one file
// open; a run replayed beside others has a file of its own.
struct run_store {
    std::FILE* file = nullptr;
    run_store() = default;
    run_store(const run_store&) = delete;
    run_store& operator=(const run_store&) = delete;
    ~run_store() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

// Starts a replay in a child process, which hands its run over in `data`
// (from `handed_at` on: at the end of `store`, or a file of its own); with
// `messages`, what the child writes to standard error goes there.
int start_child(const child_run& what, const options& options, int input, long long start,
                unsigned long long total, const char* input_name, std::FILE* user_log,
                pid_t& child, std::FILE*& handed, long long& handed_at,
                std::FILE* messages = nullptr, run_store* store = nullptr) {
    std::string error;
    std::FILE* data = nullptr;
    handed_at = 0;
    if (store != nullptr) {
        if (store->file == nullptr) {
            store->file = open_temporary_file(error);
        }
        data = store->file;
        if (data == nullptr) {
            return fail(error);
        }
        if (std::fflush(data) != 0 || fseeko(data, 0, SEEK_END) != 0 ||
            (handed_at = ftello(data)) < 0) {
            return fail(std::string("cannot hand a run over: ") + std::strerror(errno));
        }
    } else {
        data = open_temporary_file(error);
    }
    if (data == nullptr) {
        return fail(error);
    }
    flush_standard_streams();  // nothing of the parent's is written twice
    const pid_t pid = fork_run();
    if (pid < 0) {
        if (store == nullptr) {
            std::fclose(data);
        }
        return fail(std::string("cannot start a run: ") + std::strerror(errno));
    }
    if (pid == 0) {
        if (messages != nullptr) {
            dup2(fileno(messages), STDERR_FILENO);
        }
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
            progress_meter progress(mode_of(options.progress), what.progress_label, total);
            status = execute_run(*what.plan, options, input, input_name,
                                 what.primary ? stdout : nullptr,
                                 what.primary ? user_log : nullptr, &builder, &progress);
            if (status == 0) {
                builder.finish();
                if (!begun || !builder.handed_over()) {
                    status =
                        fail(std::string("cannot hand the run over: ") + std::strerror(errno));
                }
            }
        }
        if (what.primary && status == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
            status = fail(std::string("cannot write the output: ") + std::strerror(errno));
        }
        if (what.primary && status == 0 && user_log != nullptr &&
            (std::fflush(user_log) != 0 || std::ferror(user_log))) {
            status = fail((options.log_path.empty() ? std::string("standard error")
                                                    : options.log_path) +
                          ": cannot write the messages: " + std::strerror(errno));
        }
        flush_standard_streams();
        std::fflush(nullptr);
        _exit(status);
    }
    child = pid;
    handed = data;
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

// Waits for the child and reads back the run it built from `at` on: whole
// into `result`, or with `kept` a stroke at a time, the file kept open
// (and, when `owned`, closed with `kept`).
int finish_child(pid_t pid, std::FILE* data, long long at, bool owned, workbench::run& result,
                 handed_run* kept = nullptr) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            if (owned) {
                std::fclose(data);
            }
            return fail(std::string("cannot wait for a run: ") + std::strerror(errno));
        }
    }
    run_reaped(pid);
    int status = 0;
    if (WIFSIGNALED(wait_status)) {
        status = fail("a run ended with signal " + std::to_string(WTERMSIG(wait_status)));
    } else if (WIFEXITED(wait_status)) {
        status = WEXITSTATUS(wait_status);
    }
    if (status == 0) {
        if (fseeko(data, static_cast<off_t>(at), SEEK_SET) != 0 ||
            (kept != nullptr ? !kept->reader.open(data, kept->header)
                             : !workbench::read_run(data, result))) {
            status = fail("a run handed over nothing readable");
        }
    }
    if (kept != nullptr && status == 0) {
        kept->file = owned ? data : nullptr;
    } else if (owned) {
        std::fclose(data);
    }
    return status;
}

// Replays in a child process and reads back the run it built.
int replay_in_child(const child_run& what, const options& options, int input, long long start,
                    unsigned long long total, const char* input_name, std::FILE* user_log,
                    run_store& store, workbench::run& result, handed_run* kept = nullptr) {
    pid_t pid = -1;
    std::FILE* data = nullptr;
    long long at = 0;
    const int status = start_child(what, options, input, start, total, input_name, user_log,
                                   pid, data, at, nullptr, &store);
    return status != 0 ? status : finish_child(pid, data, at, false, result, kept);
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
    std::FILE* data = nullptr;
    pid_t pid = -1;

    early_run() = default;
    early_run(const early_run&) = delete;
    early_run& operator=(const early_run&) = delete;
    ~early_run() { cancel(); }

    void start(const run_plan& p, const options& options, int shared_input, long long start_at,
               unsigned long long total, const char* input_name) {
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
        long long at = 0;
        if (start_child(what, options, input, start_at, total, input_name, nullptr, pid, data,
                        at, messages) != 0) {
            pid = -1;
            data = nullptr;
            cancel();
        }
    }

    // The run, once needed; its messages go out now, where they would have
    // come had it run only now.
    int finish(workbench::run& result, handed_run* kept) {
        const pid_t child = pid;
        std::FILE* handed = data;
        pid = -1;
        data = nullptr;
        const int status = finish_child(child, handed, 0, true, result, kept);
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
        if (pid > 0) {
            kill(pid, SIGKILL);
            int ignored = 0;
            while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
            run_reaped(pid);
            pid = -1;
        }
        if (data != nullptr) {
            std::fclose(data);
            data = nullptr;
        }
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

std::string describe(const options& options, const std::vector<run_plan>& plans) {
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
std::string run_settings(const options& options, const run_plan& plan) {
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

// Writes every frame of every run to `path` a stroke at a time, through a
// temporary file renamed into place at the end.
bool export_frames(const std::string& path,
                   const std::vector<workbench::exported_strokes>& runs) {
    output_file file;
    std::string error;
    if (!file.open(path, "the export", error)) {
        fail(error);
        return false;
    }
    switch (workbench::write_frames_csv(file.stream(), runs)) {
        case workbench::export_status::ok:
            break;
        case workbench::export_status::read_failed:
            fail(path + ": cannot write the export: a run did not read back");
            return false;
        case workbench::export_status::write_failed:
            fail(path + ": cannot write the export: " + std::strerror(errno));
            return false;
    }
    if (!file.commit(error)) {
        fail(error);
        return false;
    }
    return true;
}

// The resolution the recording's device description gives, read from its
// start; the descriptor goes back to `start`.
workbench::panel_resolution recorded_resolution(int input, long long start) {
    workbench::panel_resolution found;
    if (lseek(input, static_cast<off_t>(start), SEEK_SET) < 0) {
        return found;
    }
    line_reader reader(input);
    std::string_view line;
    bool newline = false;
    while (reader.next(line, newline) == line_reader::status::line) {
        if (line.substr(0, 2) == "E:" || line.substr(0, 7) == "events:" ||
            (found.x_per_mm > 0 && found.y_per_mm > 0)) {
            break;  // the description lies before the events
        }
        workbench::read_absinfo_line(line, found);
    }
    lseek(input, static_cast<off_t>(start), SEEK_SET);
    return found;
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


int run_workbench(const options& options, const std::vector<run_plan>& plans, int input,
                  long long start, const char* input_name, std::FILE* user_log,
                  std::FILE* report) {
    const off_t end = lseek(input, 0, SEEK_END);
    const unsigned long long total =
        end > start ? static_cast<unsigned long long>(end - start) : 0;
    const bool several = plans.size() > 1;
    // Declared before the runs read from it: it outlives them.
    run_store store;

    // A single run's run without the prediction, which it most often needs,
    // replays beside it when no progress line shows.
    early_run early;
    if (plans.size() == 1 && !progress_shown(options.progress)) {
        run_plan plan = plans[0];
        plan.label += " without prediction";
        plan.prediction_off = true;
        early.start(plan, options, input, start, total, input_name);
    }

    // Each run stays in its hand-over file and is read a stroke at a time,
    // for the figures, the export and the report, so that memory goes with
    // the longest stroke (and the page), not with the recording; `runs`
    // holds only their counts.
    std::vector<workbench::run> runs(plans.size());
    std::vector<std::unique_ptr<handed_run>> handed_runs(plans.size());
    for (size_t i = 0; i < plans.size(); ++i) {
        const child_run what{&plans[i], i == 0, several ? plans[i].label : std::string()};
        handed_runs[i] = std::make_unique<handed_run>();
        const int status = replay_in_child(what, options, input, start, total, input_name,
                                           user_log, store, runs[i], handed_runs[i].get());
        if (status != 0) {
            return status;
        }
        runs[i] = handed_runs[i]->header;
    }
    const auto predicted = [&](size_t i) { return handed_runs[i]->reader.prediction_was_on(); };

    // Runs with the prediction on are held against the same run without it.
    // Runs that differ in the prediction level only share that run. Those
    // runs are read a stroke at a time.
    std::vector<workbench::run> baselines(plans.size());  // only their counts: read from files
    std::vector<bool> has_baseline(plans.size(), false);
    std::vector<std::unique_ptr<handed_run>> handed(plans.size());
    std::vector<handed_run*> baseline_reader(plans.size(), nullptr);
    for (size_t i = 0; i < plans.size(); ++i) {
        if (!predicted(i)) {
            continue;
        }
        if (options.compare == compare_choice::levels) {
            bool shared = false;
            for (size_t j = 0; j < i && !shared; ++j) {
                if (has_baseline[j]) {
                    baseline_reader[i] = baseline_reader[j];
                    has_baseline[i] = true;
                    shared = true;
                }
            }
            if (shared) {
                continue;
            }
        }
        handed[i] = std::make_unique<handed_run>();
        baseline_reader[i] = handed[i].get();
        int status = 0;
        if (i == 0 && early.pid > 0) {
            status = early.finish(baselines[0], baseline_reader[0]);
        } else {
            run_plan plan = plans[i];
            plan.label += " without prediction";
            plan.prediction_off = true;
            const child_run what{&plan, false, plan.label};
            status = replay_in_child(what, options, input, start, total, input_name, nullptr,
                                     store, baselines[i], baseline_reader[i]);
        }
        if (status != 0) {
            return status;
        }
        has_baseline[i] = true;
    }
    early.cancel();

    // The panel's resolution, where the recording describes its device.
    const workbench::panel_resolution resolution = recorded_resolution(input, start);
    for (workbench::run& r : runs) {
        r.recorded_density = workbench::pixels_per_cm(resolution);
    }
    std::vector<std::string> density_warnings;
    for (size_t i = 0; i < plans.size(); ++i) {
        const std::string line = workbench::density_warning(resolution, runs[i].pixel_density);
        if (!line.empty()) {
            density_warnings.push_back((several ? plans[i].label + ": " : std::string()) + line);
        }
    }

    // The textbook filters on the first run's raw strokes, as further runs,
    // a stroke at a time from the first run's file.
    const size_t library_runs = runs.size();
    std::vector<std::string> settings_of;
    for (size_t i = 0; i < library_runs; ++i) {
        settings_of.push_back(run_settings(options, plans[i]));
    }
    std::vector<workbench::reference_filter> filters(options.references.size());
    for (size_t k = 0; k < options.references.size(); ++k) {
        std::string error;
        if (!workbench::parse_reference(options.references[k], filters[k], error)) {
            return fail("--reference: " + error);
        }
    }
    std::vector<std::unique_ptr<workbench::reference_strokes>> reference_readers;
    for (const workbench::reference_filter& filter : filters) {
        settings_of.push_back(filter.settings);
        reference_readers.push_back(std::make_unique<workbench::reference_strokes>(
            runs[0], handed_runs[0]->reader, filter));
        runs.push_back(reference_readers.back()->header());
    }
    // Every run read a stroke at a time from its file.
    std::vector<workbench::stroke_reader*> strokes_of;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i < library_runs) {
            strokes_of.push_back(&handed_runs[i]->reader);
        } else {
            strokes_of.push_back(reference_readers[i - library_runs].get());
        }
    }
    has_baseline.resize(runs.size(), false);
    baseline_reader.resize(runs.size(), nullptr);
    std::vector<workbench::stroke_reader*> without_of(runs.size(), nullptr);
    for (size_t i = 0; i < runs.size(); ++i) {
        if (has_baseline[i]) {
            without_of[i] = &baseline_reader[i]->reader;
        }
    }

    const workbench::figure_settings settings;
    std::vector<workbench::run_figures> figures(runs.size());
    std::vector<workbench::labelled_figures> labelled;
    for (size_t i = 0; i < runs.size(); ++i) {
        // Values beyond a block of summaries' values wait in a temporary file.
        constexpr size_t pool_block = size_t{1} << 16;
        const bool reference = i >= library_runs;
        const workbench::run& header =
            reference ? reference_readers[i - library_runs]->header() : runs[i];
        if (!workbench::compute_figures(header, *strokes_of[i], settings, without_of[i],
                                        pool_block, figures[i])) {
            return fail("cannot compute the figures: a run did not read back, or their "
                        "values could not be kept in a temporary file");
        }
        if (reference) {
            runs[i] = header;  // with the events it changed, counted on the way
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        labelled.push_back({i < library_runs ? plans[i].label : runs[i].label, &figures[i]});
    }
    const workbench::stats_table table = workbench::make_stats_table(labelled);

    for (const std::string& line : density_warnings) {
        if (user_log != nullptr) {
            std::fflush(user_log);
        }
        std::fprintf(stderr, "quillon-replay: warning: %s\n", line.c_str());
    }
    // A run the library followed on no stroke at all gets a line of its own.
    for (size_t i = 0; i < library_runs; ++i) {
        const std::string line = workbench::not_engaged_warning(figures[i].engagement);
        if (!line.empty()) {
            if (user_log != nullptr) {
                std::fflush(user_log);
            }
            std::fprintf(stderr, "quillon-replay: warning: %s%s\n",
                         several ? (plans[i].label + ": ").c_str() : "", line.c_str());
        }
    }

    if (options.stats) {
        if (user_log != nullptr) {
            std::fflush(user_log);
        }
        const std::string text = workbench::format_stats_text(table);
        if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size() ||
            std::fflush(stderr) != 0) {
            return fail(std::string("cannot write the figures: ") + std::strerror(errno));
        }
    }
    std::vector<workbench::exported_run> exported;
    for (size_t i = 0; i < runs.size(); ++i) {
        exported.push_back({&runs[i], settings_of[i], &figures[i]});
    }
    if (!options.export_path.empty()) {
        std::vector<workbench::exported_strokes> frames;
        for (size_t i = 0; i < runs.size(); ++i) {
            frames.push_back({runs[i].label, strokes_of[i]});
        }
        if (!export_frames(options.export_path, frames)) {
            return 1;
        }
    }
    if (!options.stats_json_path.empty() &&
        !replace_file(options.stats_json_path, "the figures file",
                      workbench::stats_json(input_name, exported))) {
        return 1;
    }
    if (report != nullptr) {
        workbench::report_input page;
        page.title = input_name;
        page.subtitle = describe(options, plans);
        if (workbench::pixels_per_cm(resolution) > 0) {
            page.subtitle += "; the recording gives the panel's resolution as " +
                             std::to_string(resolution.x_per_mm > 0 ? resolution.x_per_mm
                                                                    : resolution.y_per_mm) +
                             " units/mm (" + workbench::fixed(workbench::pixels_per_cm(resolution), 0) +
                             " px/cm)";
        }
        if (!options.picked_device_path.empty()) {
            page.subtitle += "; device " + options.picked_device_path +
                             " replayed, the other devices' events passed unchanged";
        }
        page.warnings = density_warnings;
        for (size_t i = 0; i < runs.size(); ++i) {
            page.runs.push_back(&runs[i]);
            page.run_settings.push_back(settings_of[i]);
            page.run_strokes.push_back(strokes_of[i]);
            page.without_strokes.push_back(without_of[i]);
        }
        page.figures = table;
        page.settings = settings;
        // Written as it is made: the page is never held whole.
        switch (workbench::write_report_page(page, report)) {
            case workbench::report_status::ok:
                break;
            case workbench::report_status::read_failed:
                return fail(options.report_path +
                            ": cannot write the report: a run did not read back");
            case workbench::report_status::write_failed:
                return fail(options.report_path + ": cannot write the report: " +
                            std::strerror(errno));
        }
        if (std::fflush(report) != 0) {
            return fail(options.report_path + ": cannot write the report: " +
                        std::strerror(errno));
        }
    }
    return 0;
}

}  // namespace replay
