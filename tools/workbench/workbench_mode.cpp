#include "workbench_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "figures.h"
#include "report_page.h"
#include "run_builder.h"
#include "run_codec.h"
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

// A run's hand-over file, read a stroke at a time for the figures; the
// whole run is read into memory only for the report page.
struct handed_run {
    std::FILE* file = nullptr;
    workbench::run_file strokes;
    bool prediction_was_on = false;

    handed_run() = default;
    handed_run(const handed_run&) = delete;
    handed_run& operator=(const handed_run&) = delete;
    ~handed_run() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

// Whether the prediction was on for any sample of the run.
bool prediction_was_on(workbench::run_file& strokes) {
    workbench::stroke s;
    bool on = false;
    while (strokes.next(s)) {
        for (const workbench::sample& sample : s.samples) {
            on = on || sample.prediction_on;
        }
    }
    return on;
}

// Starts a replay in a child process, which hands its run over in `data`.
int start_child(const child_run& what, const options& options, int input, long long start,
                unsigned long long total, const char* input_name, std::FILE* user_log,
                pid_t& child, std::FILE*& handed, std::FILE* messages = nullptr) {
    std::string error;
    std::FILE* data = open_temporary_file(error);
    if (data == nullptr) {
        return fail(error);
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fclose(data);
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
            workbench::run_builder builder(what.plan->label, plan_pixel_density(*what.plan));
            // Strokes go to the hand-over file as they close.
            bool handed = workbench::write_run_start(data, what.plan->label,
                                                     plan_pixel_density(*what.plan));
            builder.set_stroke_sink(
                [](void* file, const workbench::stroke& s) {
                    return workbench::write_stroke(static_cast<std::FILE*>(file), s);
                },
                data);
            progress_meter progress(mode_of(options.progress), what.progress_label, total);
            status = execute_run(*what.plan, options, input, input_name,
                                 what.primary ? stdout : nullptr,
                                 what.primary ? user_log : nullptr, &builder, &progress);
            handed = handed && !builder.sink_failed();
            const workbench::run totals = builder.finish();
            handed = handed && !builder.sink_failed() && workbench::write_run_end(data, totals);
            if (status == 0 && !handed) {
                status = fail(std::string("cannot hand the run over: ") + std::strerror(errno));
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
        std::fflush(nullptr);
        _exit(status);
    }
    child = pid;
    handed = data;
    return 0;
}

// Waits for the child and opens the run it handed over.
int finish_child(pid_t pid, std::FILE* data, handed_run& result) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            std::fclose(data);
            return fail(std::string("cannot wait for a run: ") + std::strerror(errno));
        }
    }
    int status = 0;
    if (WIFSIGNALED(wait_status)) {
        status = fail("a run ended with signal " + std::to_string(WTERMSIG(wait_status)));
    } else if (WIFEXITED(wait_status)) {
        status = WEXITSTATUS(wait_status);
    }
    if (status != 0) {
        std::fclose(data);
        return status;
    }
    result.file = data;
    if (!result.strokes.open(data)) {
        return fail("a run handed over nothing readable");
    }
    result.prediction_was_on = prediction_was_on(result.strokes);
    if (result.strokes.failed()) {
        return fail("a run handed over nothing readable");
    }
    return 0;
}

// Replays in a child process and opens the run it handed over.
int replay_in_child(const child_run& what, const options& options, int input, long long start,
                    unsigned long long total, const char* input_name, std::FILE* user_log,
                    handed_run& result) {
    pid_t pid = -1;
    std::FILE* data = nullptr;
    const int status =
        start_child(what, options, input, start, total, input_name, user_log, pid, data);
    return status != 0 ? status : finish_child(pid, data, result);
}

// Whether a progress line shows on standard error.
bool progress_shown(progress_choice choice) {
    return choice == progress_choice::always ||
           (choice == progress_choice::automatic && isatty(STDERR_FILENO) == 1);
}

// A run started ahead of the point where it is known to be needed.
struct early_baseline {
    run_plan plan;
    int input = -1;           // a reading of the recording of its own
    std::FILE* messages = nullptr;
    std::FILE* data = nullptr;
    pid_t pid = -1;

    early_baseline() = default;
    early_baseline(const early_baseline&) = delete;
    early_baseline& operator=(const early_baseline&) = delete;
    ~early_baseline() { cancel(); }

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
        if (start_child(what, options, input, start_at, total, input_name, nullptr, pid, data,
                        messages) != 0) {
            pid = -1;
            data = nullptr;
            cancel();
        }
    }

    // The run, once needed; its messages go out now, where they would have
    // come had it run only now.
    int finish(handed_run& result) {
        const pid_t child = pid;
        std::FILE* handed = data;
        pid = -1;
        data = nullptr;
        const int status = finish_child(child, handed, result);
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

std::string describe(const options& options, const std::vector<run_plan>& plans) {
    std::string text;
    if (options.compare == compare_choice::params) {
        text = "device records " + options.compare_params[0] + " and " + options.compare_params[1];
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
        text += ", prediction levels " + std::to_string(options.compare_levels[0]) + " and " +
                std::to_string(options.compare_levels[1]);
    } else if (plans[0].level_given) {
        text += ", prediction level " + std::to_string(plans[0].level);
    }
    for (const auto& property : options.properties) {
        text += ", " + property.first + "=" + property.second;
    }
    return text;
}

}  // namespace

int run_workbench(const options& options, const std::vector<run_plan>& plans, int input,
                  long long start, const char* input_name, std::FILE* user_log,
                  std::FILE* report) {
    const off_t end = lseek(input, 0, SEEK_END);
    const unsigned long long total =
        end > start ? static_cast<unsigned long long>(end - start) : 0;
    const bool several = plans.size() > 1;

    // A single run's run without the prediction, which it most often needs,
    // replays beside it from a reading of its own when no progress line
    // shows; its messages wait in a file until it is known to be needed.
    early_baseline early;
    if (plans.size() == 1 && !progress_shown(options.progress)) {
        run_plan plan = plans[0];
        plan.label += " without prediction";
        plan.prediction_off = true;
        early.start(plan, options, input, start, total, input_name);
    }

    std::vector<handed_run> runs(plans.size());
    for (size_t i = 0; i < plans.size(); ++i) {
        const child_run what{&plans[i], i == 0, several ? plans[i].label : std::string()};
        const int status =
            replay_in_child(what, options, input, start, total, input_name, user_log, runs[i]);
        if (status != 0) {
            return status;
        }
    }

    // Runs with the prediction on are held against the same run without it.
    // Runs that differ in the prediction level only share that run.
    std::vector<handed_run> baselines(plans.size());
    std::vector<handed_run*> baseline_of(plans.size(), nullptr);
    for (size_t i = 0; i < plans.size(); ++i) {
        if (!runs[i].prediction_was_on) {
            continue;
        }
        if (options.compare == compare_choice::levels && i == 1 && baseline_of[0] != nullptr) {
            baseline_of[1] = baseline_of[0];
            continue;
        }
        int status = 0;
        if (i == 0 && early.pid > 0) {
            status = early.finish(baselines[0]);
        } else {
            run_plan plan = plans[i];
            plan.label += " without prediction";
            plan.prediction_off = true;
            const child_run what{&plan, false, plan.label};
            status = replay_in_child(what, options, input, start, total, input_name, nullptr,
                                     baselines[i]);
        }
        if (status != 0) {
            return status;
        }
        baseline_of[i] = &baselines[i];
    }
    early.cancel();

    // The figures from a stroke at a time: memory holds the longest stroke,
    // not the recording.
    const workbench::figure_settings settings;
    std::vector<workbench::run_figures> figures(plans.size());
    std::vector<workbench::labelled_figures> labelled;
    for (size_t i = 0; i < plans.size(); ++i) {
        if (!workbench::compute_figures(
                runs[i].strokes.totals(), runs[i].strokes,
                baseline_of[i] != nullptr ? &baseline_of[i]->strokes : nullptr, settings,
                figures[i])) {
            return fail(std::string("cannot read a run back: ") + std::strerror(errno));
        }
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        labelled.push_back({plans[i].label, &figures[i]});
    }
    const workbench::stats_table table = workbench::make_stats_table(labelled);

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
    if (report != nullptr) {
        workbench::report_input page;
        page.title = input_name;
        page.subtitle = describe(options, plans);
        // The page too reads the runs a stroke at a time.
        for (handed_run& r : runs) {
            page.runs.push_back(&r.strokes.totals());
            page.strokes.push_back(&r.strokes);
        }
        page.figures = table;
        page.settings = settings;
        const std::string text = workbench::report_page(page);
        for (handed_run& r : runs) {
            if (r.strokes.failed()) {
                return fail("a run handed over nothing readable");
            }
        }
        if (std::fwrite(text.data(), 1, text.size(), report) != text.size() ||
            std::fflush(report) != 0) {
            return fail(options.report_path + ": cannot write the report: " +
                        std::strerror(errno));
        }
    }
    return 0;
}

}  // namespace replay
