// quillon-replay: runs a recorded touch event stream through libquillon on
// the host, with the host stand-ins of the touch driver, the system
// properties and the log; with --stats, --report or --compare, the tuning
// workbench's figures and report page too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "replay/args.h"
#include "cli/answers.h"
#include "replay_core/check_log.h"
#include "forms/devices.h"
#include "forms/numbers.h"
#include "files/interrupts.h"
#include "files/output_file.h"
#include "files/whole_lines.h"
#include "forms/params_file.h"
#include "replay/panel_commands.h"
#include "replay_core/progress.h"
#include "workbench/reference_runs.h"
#include "files/temporary_file.h"
#include "replay_core/run_setup.h"
#include "shared/version.h"
#include "workbench/standard_streams.h"
#include "workbench/workbench_mode.h"

namespace {

// Returns the exit status 1 so that callers can report and leave in one statement. Status 1 stands
// for work that failed; a command line that is refused ends with 2 instead.
int fail(const std::string& message) {
    std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
    return 1;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The runs the command line asks for: one, or those of a comparison.
bool make_plans(const replay::options& options, std::vector<replay::run_plan>& plans,
                std::string& error) {
    // This plan is the template: a comparison copies it for each run and changes only what
    // differs, so settings common to the runs must be filled in before the switch.
    replay::run_plan plan;
    plan.device = options.device;
    plan.level_given = options.zephyr_level_given;
    plan.level = options.zephyr_level;
    if (options.device == replay::device_choice::params_file &&
        !replay::read_params_file(options.params_path, plan.record, error)) {
        return false;
    }
    plan.params_path = options.params_path;
    // A capture keeps the platform's level unless the command line sets the
    // properties it comes from.
    plan.platform_from_capture = true;
    for (const auto& property : options.properties) {
        if (property.first == "ro.hardware" || property.first == "sys.input.TouchZephyrLevel") {
            plan.platform_from_capture = false;
        }
    }
    switch (options.compare) {
        case replay::compare_choice::none:
            // A run from a parameter file takes the file's name even when a level is given too;
            // "level 3" is used for a given level without such a file, and "replay" when there is
            // neither.
            plan.label = options.device == replay::device_choice::params_file
                             ? base_name(options.params_path)
                         : plan.level_given ? "level " + std::to_string(plan.level)
                                            : "replay";
            plans.push_back(plan);
            break;
        case replay::compare_choice::params:
            for (const std::string& path : options.compare_params) {
                replay::run_plan run = plan;
                // Each compared file overrides the device choice of the command line for its own
                // run. One unreadable file fails the whole comparison.
                run.device = replay::device_choice::params_file;
                if (!replay::read_params_file(path, run.record, error)) {
                    return false;
                }
                run.label = base_name(path);
                run.params_path = path;
                plans.push_back(run);
            }
            break;
        case replay::compare_choice::levels:
            for (const int32_t level : options.compare_levels) {
                // Only the level varies here; the device, and the record if one was read, stay
                // those of the template.
                replay::run_plan run = plan;
                run.level_given = true;
                run.level = level;
                run.label = "level " + std::to_string(run.level);
                plans.push_back(run);
            }
            break;
    }
    // Labels can collide at this point: "a/x.txt" and "b/x.txt" both give "x.txt". The call needs
    // the complete list, so it comes after the switch.
    workbench::distinct_labels(plans);
    return true;
}

// An input that cannot be read twice (a pipe, a device) is copied into a
// temporary file, so that every run can read it from the start; memory
// does not grow with it, and the copy stops at `limit` bytes.
int spool(int input, const std::string& input_name, unsigned long long limit, std::string& error) {
    std::FILE* copy = replay::open_temporary_file(error);
    if (copy == nullptr) {
        return -1;
    }
    char buffer[64 * 1024];
    unsigned long long copied = 0;
    for (;;) {
        const ssize_t got = read(input, buffer, sizeof buffer);
        // A signal that arrives before any data is no read error, so the read is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = input_name + ": cannot read: " + std::strerror(errno);
            std::fclose(copy);
            return -1;
        }
        if (got == 0) {
            break;
        }
        copied += static_cast<unsigned long long>(got);
        // The count is tested before the chunk is written, so the copy cannot grow past the limit,
        // while an input of exactly that length passes. With a limit of 100000 and full chunks of
        // 65536 bytes, the second brings the count to 131072 and is refused with only the first
        // one written.
        if (copied > limit) {
            error = input_name + ": longer than " + std::to_string(limit) +
                    " bytes, the most the workbench copies of an input that is not a regular "
                    "file (--copy-limit)";
            std::fclose(copy);
            return -1;
        }
        if (std::fwrite(buffer, 1, static_cast<size_t>(got), copy) != static_cast<size_t>(got)) {
            error = std::string("cannot copy the input: ") + std::strerror(errno);
            std::fclose(copy);
            return -1;
        }
    }
    // The duplicate made below shares the file but not the stream's buffer. Flushing here puts the
    // last bytes in the file and catches a full disk while it can still be reported.
    if (std::fflush(copy) != 0) {
        error = std::string("cannot copy the input: ") + std::strerror(errno);
        std::fclose(copy);
        return -1;
    }
    // The descriptor outlives the stream: the process keeps it to its end.
    const int descriptor = dup(fileno(copy));
    std::fclose(copy);
    return descriptor;
}

// The bytes left between the current offset and the end, which is the total for the progress
// meter: a file of 1000 bytes already read up to 200 gives 800. Pipes and devices give 0, as does
// an offset at or past the end.
unsigned long long size_from_here(int input) {
    struct stat info;
    if (fstat(input, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    const off_t here = lseek(input, 0, SEEK_CUR);
    return here >= 0 && info.st_size > here ? static_cast<unsigned long long>(info.st_size - here)
                                            : 0;
}

// Sets options.picked_device_path from the recording's devices; 0, or the
// exit status after a message when the devices leave the choice open.
int pick_input_device(int input, replay::options& options) {
    std::vector<replay::recorded_device> devices;
    if (!replay::scan_getevent_devices(input, devices)) {
        return fail(std::string("cannot read the input: ") + std::strerror(errno));
    }
    if (devices.empty()) {
        return 0;  // no getevent device paths: a form read whole picks its own
    }
    std::string message;
    switch (
        replay::pick_device(devices, options.input_device, options.picked_device_path, message)) {
        // An empty path is how the choice of all devices is passed on.
        case replay::device_pick::all: options.picked_device_path.clear(); break;
        case replay::device_pick::chosen: break;
        case replay::device_pick::refused:
            std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
            return 2;
    }
    return 0;
}

}  // namespace

// Goes from checks that cost nothing to steps that leave traces: parse the options, answer or hand
// over to the separate commands, refuse bad combinations, open the input, compare it with the
// outputs, and only then open the outputs and run. The report and the log take their final names
// last, once the run and the flushes have succeeded. Returning early is allowed at any step, since
// the destructors of the two output_file objects discard what was not committed.
int main(int argc, char** argv) {
    // A closed pipe is a write error like any other: the run ends with a
    // message and status 1 rather than by the signal. An interrupt ends
    // the runs and removes the temporary files.
    replay::install_interrupt_handlers(false);
    // Has to precede every open: the system hands out the lowest free descriptor, so with standard
    // input closed the next file opened would become descriptor 0 and be taken for it. The result
    // is kept for the test before the input is read.
    const bool stdin_open = replay::reserve_standard_descriptors();
    replay::buffer_standard_streams();
    replay::options options;
    cli::refusal refused;
    if (!replay::parse_args(argc, argv, options, refused)) {
        return cli::refuse("quillon-replay", refused, replay::usage_synopsis);
    }
    if (options.help) {
        return cli::answer("quillon-replay", replay::help_text());
    }
    if (options.version) {
        return cli::answer("quillon-replay", "quillon-replay " QUILLON_VERSION "\n");
    }
    std::string error;
    // Checking a log needs neither an input recording nor a plan, so it leaves before those are
    // looked at.
    if (!options.check_log_path.empty()) {
        return replay::check_log(options.check_log_path);
    }
    if (!workbench::check_standard_output(options, error) ||
        !workbench::check_standard_input(options, options.input_path, error)) {
        return cli::refuse("quillon-replay", cli::refusal{error, false}, replay::usage_synopsis);
    }
    // The seed is compared as text, and "1" counts as not given: `--seed 1` passes without
    // --simulate, while `--seed 2` and `--seed 01` are refused. The second half works the other
    // way round and refuses --density together with --simulate.
    if ((options.simulate_path.empty() && (options.seed != "1" || !options.truth_out_path.empty() ||
                                           !options.human_strokes_path.empty())) ||
        (!options.simulate_path.empty() && !options.density.empty())) {
        std::fprintf(stderr,
                     "quillon-replay: --seed, --truth-out and --human-strokes go with "
                     "--simulate, --density with --fit-panel or the workbench\n%s",
                     replay::usage_synopsis);
        return 2;
    }
    // These two commands return before any recording is opened. --fit-panel is tested first and
    // wins if both are given; being ahead of the checks below, it may take --density without an
    // output that shows figures.
    if (!options.fit_panel_path.empty()) {
        return replay::fit_panel_command(options);
    }
    if (!options.simulate_path.empty()) {
        return replay::simulate_command(options);
    }
    // Pairs each option that only affects figures with its name for the message. The numeric ones
    // count as given when above 0. --compare or --reference alone does not satisfy the test, which
    // asks for one of the four outputs named in the message.
    for (const auto& [given, name] :
         {std::pair<bool, const char*>{!options.truth_path.empty(), "--truth"},
          std::pair<bool, const char*>{options.common_latency_ms > 0, "--latency"},
          std::pair<bool, const char*>{!options.panel_path.empty(), "--panel"},
          std::pair<bool, const char*>{options.still_threshold_cm > 0, "--still-threshold"},
          std::pair<bool, const char*>{!options.density.empty(), "--density"}}) {
        if (given && !options.stats && options.report_path.empty() && options.export_path.empty() &&
            options.stats_json_path.empty()) {
            std::fprintf(stderr,
                         "quillon-replay: %s needs --stats, --stats-json, --export or "
                         "--report to show its figures\n%s",
                         name, replay::usage_synopsis);
            return 2;
        }
    }

    // Written as a negated comparison so that a NaN is refused too; `<= 0` would let it through.
    if (!options.density.empty() && !(options.density_px_per_cm > 0)) {
        std::fprintf(stderr,
                     "quillon-replay: --density needs a number of px/cm above 0, got "
                     "%s\n%s",
                     replay::quoted(options.density).c_str(), replay::usage_synopsis);
        return 2;
    }
    // Everything that can be refused is checked before the library runs.
    std::vector<replay::run_plan> plans;
    if (!make_plans(options, plans, error)) {
        return fail(error);
    }
    // The parsed filter is dropped; this pass exists to refuse a malformed --reference before any
    // run starts.
    for (const std::string& choice : options.references) {
        workbench::reference_filter filter;
        if (!workbench::parse_reference(choice, filter, error)) {
            std::fprintf(stderr, "quillon-replay: --reference: %s\n%s", error.c_str(),
                         replay::usage_synopsis);
            return 2;
        }
    }
    // Any one of these options selects the workbench, which reads the input more than once and so
    // needs a regular file or a copy. --log alone does not. Every comparison sets it, so the plain
    // branch below has exactly one plan.
    const bool workbench = options.stats || !options.report_path.empty() ||
                           !options.export_path.empty() || !options.stats_json_path.empty() ||
                           !options.references.empty() ||
                           options.compare != replay::compare_choice::none;
    const bool from_stdin = options.input_path.empty() || options.input_path == "-";
    const std::string input_name = from_stdin ? "<stdin>" : options.input_path;
    int input = STDIN_FILENO;
    if (from_stdin && !stdin_open) {
        return fail("<stdin>: cannot read: standard input is closed");
    }
    if (!from_stdin) {
        input = open(options.input_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            return fail(input_name + ": cannot open: " + std::strerror(errno));
        }
    }
    // The outputs may be none of the inputs: each is refused before
    // anything is opened for writing.
    std::vector<replay::file_identity> inputs;
    replay::file_identity identity;
    struct stat input_info;
    // Only a regular file is listed. A terminal or /dev/null may serve as both input and output
    // without harm, and must not be refused for it.
    if (fstat(input, &input_info) == 0 && S_ISREG(input_info.st_mode) &&
        replay::identity_of_descriptor(input, input_name, identity)) {
        inputs.push_back(identity);
    }
    std::vector<std::string> params_paths = options.compare_params;
    if (options.device == replay::device_choice::params_file) {
        params_paths.push_back(options.params_path);
    }
    for (const std::string* read : {&options.truth_path, &options.panel_path}) {
        params_paths.push_back(*read);  // read too: never written over
    }
    // Options that were not given leave empty paths in the list, and a path that cannot be looked
    // up has no identity to compare; both are passed over.
    for (const std::string& path : params_paths) {
        if (!path.empty() && replay::identity_of_path(path, identity)) {
            inputs.push_back(identity);
        }
    }
    // The comparison goes by device and inode, so "rec.txt", "./rec.txt" and a hard link to it are
    // recognised as one file. Standard output has no path to look up and is left out.
    for (const std::string* output : {&options.log_path, &options.report_path, &options.export_path,
                                      &options.stats_json_path}) {
        if (!output->empty() && !workbench::is_standard_output(*output) &&
            !replay::check_not_an_input(*output, inputs, error)) {
            return fail(error);
        }
    }
    std::vector<replay::named_output> outputs;
    for (const auto& output : {std::make_pair(&options.log_path, "--log"),
                               std::make_pair(&options.report_path, "--report"),
                               std::make_pair(&options.export_path, "--export"),
                               std::make_pair(&options.stats_json_path, "--stats-json")}) {
        // Only options that were given enter the list, so two unset paths cannot be mistaken for
        // the same file.
        if (!output.first->empty()) {
            outputs.push_back({*output.first, output.second});
        }
    }
    if (!replay::check_outputs_apart(outputs, error)) {
        return fail(error);
    }

    // Opened before the run so that a folder that cannot be written to is reported at once and not
    // after a long replay. `report` stays null when no report was asked for. The object must live
    // until the commit at the end, as it owns the stream.
    replay::output_file report_file;
    std::FILE* report = nullptr;
    if (workbench::is_standard_output(options.report_path)) {
        report = stdout;
    } else if (!options.report_path.empty()) {
        if (!report_file.open(options.report_path, "the report file", error)) {
            return fail(error);
        }
        report = report_file.stream();
    }
    replay::output_file log_file;
    std::FILE* log = nullptr;
    if (workbench::is_standard_output(options.log_path)) {
        log = stdout;
    } else if (!options.log_path.empty()) {
        if (!log_file.open(options.log_path, "the log file", error)) {
            return fail(error);
        }
        log = log_file.stream();
    }
    // Without --log the messages go to standard error, leaving standard output to the events or to
    // the output that claims it.
    std::FILE* user_log = log != nullptr ? log : stderr;

    int status = 0;
    // The device to replay, in a recording of several. Standard input from
    // a pipe is only scanned when the workbench has copied it.
    if (!workbench && fstat(input, &input_info) == 0 && S_ISREG(input_info.st_mode)) {
        const int picked = pick_input_device(input, options);
        if (picked != 0) {
            return picked;
        }
    }
    if (!workbench) {
        replay::progress_meter progress(workbench::progress_mode_of(options.progress), "",
                                        size_from_here(input));
        // An output option that takes standard output leaves the events out.
        std::FILE* events = workbench::standard_output_taken(options) ? nullptr : stdout;
        status = replay::execute_run(plans[0], options, input, input_name.c_str(), events, user_log,
                                     nullptr, &progress);
        // Output may still sit in the buffer, so a full disk or a closed pipe can first show at
        // this flush. The ferror test adds failures of earlier writes, which a successful flush
        // would not reveal.
        if (status == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
            status = fail(std::string("cannot write the output: ") + std::strerror(errno));
        }
    } else {
        // A regular file may already be partly read when it arrives as standard input, so its
        // current offset is remembered as the start. On a pipe lseek fails and gives -1; a device
        // may allow seeking and is caught by the file type instead.
        long long start = lseek(input, 0, SEEK_CUR);
        struct stat info;
        if (start < 0 || fstat(input, &info) != 0 || !S_ISREG(info.st_mode)) {
            input = spool(input, input_name, options.copy_limit, error);
            // From here on `input` is the temporary copy, whose first byte is the first byte of
            // the recording still unread.
            start = 0;
            if (input < 0) {
                return fail(error);
            }
        }
        // Comes after the copying, because the scan consumes what it reads and a pipe could not be
        // read again for the runs.
        const int picked = pick_input_device(input, options);
        if (picked != 0) {
            return picked;
        }
        status = workbench::run_workbench(options, plans, input, start, input_name.c_str(),
                                          user_log, report);
    }

    // The messages or the figures could not all be written.
    if (status == 0 && (std::fflush(stderr) != 0 || std::ferror(stderr))) {
        status = fail(std::string("cannot write to standard error: ") + std::strerror(errno));
    }
    // A failed run leaves the files it would have replaced as they were.
    if (status == 0 && !log_file.commit(error)) {
        status = fail(error);
    }
    if (status == 0 && !report_file.commit(error)) {
        status = fail(error);
    }
    if (!from_stdin) {
        close(input);
    }
    return status;
}
