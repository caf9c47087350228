/*
 * Carries out the two panel options as whole runs that end in an exit status. The fit opens its
 * recording, settles density and device, replays it through execute_run into a run_builder and
 * hands the collected raw strokes to the panel code, which gives a model as JSON. The simulation
 * goes the other way, from a model and a seed to a recording on standard output and a truth file.
 * Both refuse conflicting options before a file is opened, and their messages go to standard
 * error, apart from the result.
 */
#include "replay/panel_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/output_file.h"
#include "files/whole_file.h"
#include "forms/devices.h"
#include "forms/numbers.h"
#include "panel/panel_fit.h"
#include "panel/synthetic_strokes.h"
#include "replay_core/run_setup.h"
#include "run_data/run_builder.h"
#include "workbench/absinfo.h"
#include "workbench/frames.h"

namespace replay {
namespace {

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
    return status;
}

// A positive number of at most 100000.
bool positive_number(const std::string& text, double& value) {
    // Written as !(f > 0) so that a NaN would fail too, which f <= 0 would let through. `value`
    // keeps what it held when false is returned.
    float f = 0;
    if (parse_float(text, f) != number_status::ok || !(f > 0) || f > 100000) {
        return false;
    }
    value = static_cast<double>(f);
    return true;
}

}  // namespace

int fit_panel_command(const options& options) {
    if (!options.input_path.empty() || options.stats || !options.report_path.empty() ||
        !options.export_path.empty() || !options.stats_json_path.empty() ||
        options.compare != compare_choice::none || !options.simulate_path.empty() ||
        !options.truth_path.empty()) {
        return fail(2,
                    "--fit-panel takes its recording as its value: give no INPUT and no "
                    "workbench option with it");
    }
    // Three sources, each overriding the one before: this default, then --density, then a
    // resolution found in the recording. With --density 160 and a recording that gives 127.2, the
    // fit uses 127.2 and the source "recording". The warning below spells out the same 146 in its
    // text.
    double density = 146;
    std::string source = "assumed";
    if (!options.density.empty()) {
        if (!positive_number(options.density, density)) {
            return fail(2, "--density needs a number of px/cm above 0, got " +
                               quoted(options.density));
        }
        source = "option";
    }
    const bool from_stdin = options.fit_panel_path == "-";
    const std::string path = from_stdin ? "<stdin>" : options.fit_panel_path;
    // Standard input is duplicated so that close(input) on the ways out leaves the process's own
    // descriptor open.
    const int input = from_stdin ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        return fail(1, path + ": cannot open: " + std::strerror(errno));
    }
    struct stat info;
    replay::options run_options = options;
    // Only a regular file is looked through ahead of the replay, since bytes taken from a pipe
    // could not be read again. A pipe therefore keeps the density of the option or the default,
    // and no device is picked for it here.
    if (fstat(input, &info) == 0 && S_ISREG(info.st_mode)) {
        const double recorded = workbench::pixels_per_cm(workbench::recorded_resolution(input, 0));
        if (recorded > 0) {
            density = recorded;
            source = "recording";
        }
        std::vector<recorded_device> devices;
        if (!scan_getevent_devices(input, devices)) {
            close(input);
            return fail(1, path + ": cannot read: " + std::strerror(errno));
        }
        std::string message;
        // The picked path goes into the copy of the options that execute_run gets; with no device
        // in the list it stays as it was.
        if (!devices.empty() &&
            pick_device(devices, options.input_device, run_options.picked_device_path, message) ==
                device_pick::refused) {
            close(input);
            return fail(2, message);
        }
    }
    if (source == "assumed") {
        std::fprintf(stderr,
                     "quillon-replay: warning: %s gives no resolution: the model assumes 146 "
                     "px/cm (set it with --density)\n",
                     path.c_str());
    }
    run_plan plan;
    plan.label = "fit";
    workbench::run_builder builder(plan.label, 146);
    const int status =
        execute_run(plan, run_options, input, path.c_str(), nullptr, nullptr, &builder, nullptr);
    // Closed before the status is looked at, so that success and failure share one close.
    close(input);
    if (status != 0) {
        return status;
    }
    const workbench::run r = builder.finish();
    std::vector<panel::raw_stroke> strokes;
    for (const workbench::stroke& s : r.strokes) {
        panel::raw_stroke raw;
        for (const workbench::frame_point& f : workbench::frames_of(s)) {
            raw.push_back(panel::raw_frame{f.t_ms, f.raw.x, f.raw.y});
        }
        // A stroke without frames is left out, so that the test for an empty list below also
        // catches a recording whose strokes are all empty.
        if (!raw.empty()) {
            strokes.push_back(std::move(raw));
        }
    }
    if (strokes.empty()) {
        return fail(1, path + ": no stroke of a finger to fit a panel to");
    }
    const std::string json = panel::model_json(panel::fit_panel(strokes, density, source));
    // fwrite may only fill the buffer; the flush brings out an error such as a full disk while it
    // can still change the exit status.
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() ||
        std::fflush(stdout) != 0) {
        return fail(1, std::string("cannot write the model: ") + std::strerror(errno));
    }
    return 0;
}

int simulate_command(const options& options) {
    if (!options.input_path.empty() || options.stats || !options.report_path.empty() ||
        !options.export_path.empty() || !options.stats_json_path.empty() ||
        options.compare != compare_choice::none || !options.truth_path.empty()) {
        return fail(2,
                    "--simulate writes a recording: give no INPUT and no workbench option "
                    "with it");
    }
    if (options.truth_out_path.empty()) {
        return fail(2, "--simulate needs --truth-out FILE for the true path");
    }
    uint64_t seed = 0;
    {
        // "42" builds up as 0, 4, 42. A character that is no digit clears `digits`, and whatever
        // the seed has become is dropped with the error. Nineteen nines stay below 2^64, about
        // 1.8e19, so an accepted seed cannot wrap.
        const std::string& text = options.seed;
        bool digits = !text.empty() && text.size() <= 19;
        for (const char c : text) {
            digits = digits && c >= '0' && c <= '9';
            seed = seed * 10 + static_cast<uint64_t>(c - '0');
        }
        if (!digits) {
            return fail(2, "--seed needs a whole number of at most 19 digits, got " +
                               quoted(options.seed));
        }
    }
    std::string text, error;
    if (!read_whole_file(options.simulate_path, text, error)) {
        return fail(1, error);
    }
    panel::panel_model model;
    int line = 0;
    if (!panel::read_model(text, model, line, error)) {
        return fail(2, options.simulate_path + ":" + std::to_string(line) + ": " + error);
    }
    std::vector<panel::human_path> humans;
    if (!options.human_strokes_path.empty()) {
        if (!read_whole_file(options.human_strokes_path, text, error)) {
            return fail(1, error);
        }
        // The human strokes' screen: 127.2 px per cm.
        if (!panel::read_human_strokes(text, 127.2, 20, humans, line, error)) {
            return fail(2, options.human_strokes_path + ":" + std::to_string(line) + ": " + error);
        }
    }
    const std::vector<panel::simulated_stroke> strokes =
        panel::simulate_strokes(model, seed, humans);
    char comment[200];
    std::snprintf(comment, sizeof comment,
                  "Synthetic strokes (getevent -lt): %zu strokes, seed %llu, %.1f px/cm, "
                  "reports every %.2f ms",
                  strokes.size(), static_cast<unsigned long long>(seed), model.density_px_per_cm,
                  model.interval_median_ms);
    const std::string recording = panel::getevent_recording(strokes, comment);
    const std::string truth = panel::truth_csv(strokes);
    // The truth goes to a file of its own, never over what was read.
    std::vector<file_identity> inputs;
    file_identity identity;
    for (const std::string* read : {&options.simulate_path, &options.human_strokes_path}) {
        // "-" is not looked up as a path, and a path whose identity cannot be had is left out of
        // the list.
        if (!read->empty() && *read != "-" && identity_of_path(*read, identity)) {
            inputs.push_back(identity);
        }
    }
    // Checked before the truth file is opened, so a refused path is not opened for writing here.
    if (!check_not_an_input(options.truth_out_path, inputs, error)) {
        return fail(1, error);
    }
    output_file truth_file;
    if (!truth_file.open(options.truth_out_path, "the truth file", error)) {
        return fail(1, error);
    }
    if (std::fwrite(truth.data(), 1, truth.size(), truth_file.stream()) != truth.size()) {
        return fail(1, options.truth_out_path +
                           ": cannot write the truth file: " + std::strerror(errno));
    }
    if (std::fwrite(recording.data(), 1, recording.size(), stdout) != recording.size() ||
        std::fflush(stdout) != 0) {
        return fail(1, std::string("cannot write the recording: ") + std::strerror(errno));
    }
    // Committed last: if the recording could not be written in full, the function has already
    // returned without committing the truth.
    if (!truth_file.commit(error)) {
        return fail(1, error);
    }
    return 0;
}

}  // namespace replay
