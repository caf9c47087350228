#include "workbench_mode.h"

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

// Replays in a child process and reads back the run it built.
int replay_in_child(const child_run& what, const options& options, int input, long long start,
                    unsigned long long total, const char* input_name, std::FILE* user_log,
                    workbench::run& result) {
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
        int status = 1;
        if (lseek(input, static_cast<off_t>(start), SEEK_SET) < 0) {
            fail(std::string(input_name) + ": cannot read again: " + std::strerror(errno));
        } else {
            workbench::run_builder builder(what.plan->label, plan_pixel_density(*what.plan));
            progress_meter progress(mode_of(options.progress), what.progress_label, total);
            status = execute_run(*what.plan, options, input, input_name,
                                 what.primary ? stdout : nullptr,
                                 what.primary ? user_log : nullptr, &builder, &progress);
            if (status == 0 && !workbench::write_run(data, builder.finish())) {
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
    if (status == 0) {
        std::rewind(data);
        if (!workbench::read_run(data, result)) {
            status = fail("a run handed over nothing readable");
        }
    }
    std::fclose(data);
    return status;
}

bool prediction_was_on(const workbench::run& r) {
    for (const workbench::stroke& s : r.strokes) {
        for (const workbench::sample& sample : s.samples) {
            if (sample.prediction_on) {
                return true;
            }
        }
    }
    return false;
}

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

    std::vector<workbench::run> runs(plans.size());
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
    std::vector<workbench::run> baselines(plans.size());
    std::vector<bool> has_baseline(plans.size(), false);
    for (size_t i = 0; i < plans.size(); ++i) {
        if (!prediction_was_on(runs[i])) {
            continue;
        }
        if (options.compare == compare_choice::levels && i == 1 && has_baseline[0]) {
            baselines[1] = baselines[0];
            has_baseline[1] = true;
            continue;
        }
        run_plan plan = plans[i];
        plan.label += " without prediction";
        plan.prediction_off = true;
        const child_run what{&plan, false, plan.label};
        const int status = replay_in_child(what, options, input, start, total, input_name,
                                           nullptr, baselines[i]);
        if (status != 0) {
            return status;
        }
        has_baseline[i] = true;
    }

    const workbench::figure_settings settings;
    std::vector<workbench::run_figures> figures(plans.size());
    std::vector<workbench::labelled_figures> labelled;
    for (size_t i = 0; i < plans.size(); ++i) {
        figures[i] = workbench::compute_figures(runs[i], settings,
                                                has_baseline[i] ? &baselines[i] : nullptr);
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
        for (const workbench::run& r : runs) {
            page.runs.push_back(&r);
        }
        page.figures = table;
        page.settings = settings;
        const std::string text = workbench::report_page(page);
        if (std::fwrite(text.data(), 1, text.size(), report) != text.size() ||
            std::fflush(report) != 0) {
            return fail(options.report_path + ": cannot write the report: " +
                        std::strerror(errno));
        }
    }
    return 0;
}

}  // namespace replay
