#include "args.h"

#include <cstring>
#include <string_view>

#include "numbers.h"

namespace replay {

// "--name VALUE" or "--name=VALUE".
bool option_value(int argc, const char* const argv[], int& i, std::string_view name,
                  std::string& value, bool& matched, std::string& error) {
    const std::string_view arg = argv[i];
    matched = false;
    if (arg == name) {
        matched = true;
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        value = argv[++i];
        return true;
    }
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
        arg[name.size()] == '=') {
        matched = true;
        value = std::string(arg.substr(name.size() + 1));
    }
    return true;
}

const char usage_synopsis[] =
    "usage: quillon-replay [--params FILE | --no-device | --ioctl-error] [--prop NAME=VALUE]...\n"
    "                      [--zephyr-level N] [--trace] [--log FILE] [--device PATH|NAME|N]\n"
    "                      [--stats] [--report FILE.html] [--export FILE.csv]\n"
    "                      [--stats-json FILE] [--reference FILTER[:PARAMS]]...\n"
    "                      [--compare PARAMS_A PARAMS_B... | --compare-levels N M...]\n"
    "                      [--progress | --no-progress] [--copy-limit SIZE] [INPUT]\n"
    "       quillon-replay --check-log CAPTURE\n"
    "       quillon-replay --help | --version\n";

const char usage_details[] =
    "       quillon-replay --fit-panel REC [--density PX_PER_CM]\n"
    "       quillon-replay --simulate MODEL [--seed N] --truth-out FILE [--human-strokes FILE]\n"
    "Runs a recording (INPUT, or standard input) through libquillon event by event and\n"
    "writes it back with the library's values, in its own form: getevent -t or -lt,\n"
    "evemu-record, or libinput record YAML (told from the content).\n"
    "  --params FILE     device record: 17 integers (enable, density, 3 weight rows, 3 thresholds)\n"
    "  --no-device       /dev/touch cannot be opened\n"
    "  --ioctl-error     the parameter ioctl of /dev/touch fails\n"
    "  --prop NAME=VALUE set a system property (for example ro.hardware=qh2284)\n"
    "  --zephyr-level N  call setZephyrLevel(N) before the first event\n"
    "  --trace           call setQuillonLogEnable(1) before the first event\n"
    "  --log FILE        write the library's messages to FILE (default: standard error)\n"
    "  --device D        in a getevent recording of several devices, replay device D (its\n"
    "                    path, name or number) through the library; default: the one with\n"
    "                    ABS_MT_POSITION_X; the other devices' events pass unchanged\n"
    "  --stats           print the quality figures on standard error after the replay\n"
    "  --report FILE     write a self-contained HTML page with the strokes and the figures\n"
    "  --export FILE     write every frame of every run as CSV (docs/workbench.md)\n"
    "  --stats-json FILE write every figure of every run, with its settings, as JSON\n"
    "  --reference one-euro[:MINCUTOFF,BETA,DCUTOFF] | kalman[:ACCEL,MEASURE,SPEED0,LATENCY]\n"
    "                    run a textbook filter on the recording's raw strokes as one more\n"
    "                    run (defaults: one-euro:1,0.007,1 and kalman:0.02,1,5,20)\n"
    "  --compare A B...  replay once per params file (two or more), with its device\n"
    "                    record, and set the runs side by side in the figures and the\n"
    "                    report; a last name at the end of the command line is INPUT\n"
    "                    (give '-' or another option after the files to read stdin)\n"
    "  --compare-levels N M...  the same with prediction levels (setZephyrLevel)\n"
    "  --progress        show the progress line on standard error (--no-progress: never;\n"
    "                    default: when standard error is a terminal, after a second)\n"
    "  --copy-limit SIZE the most bytes the workbench copies of an input that is not a\n"
    "                    regular file (a pipe), in bytes or with K, M or G (default 1G)\n"
    "  --check-log CAPTURE  rebuild the events from a device's adb logcat capture of the\n"
    "                    library's traces, replay them and compare every message with the\n"
    "                    device's: the first difference, or \"agrees: N events, M messages\"\n"
    "  --truth FILE      with the workbench, figures against the true path of a truth CSV\n"
    "                    (sec,usec,x,y): at rest, moving, prediction, with verdicts\n"
    "  --latency MS      with the workbench, score every run against the finger MS later,\n"
    "                    beside no prediction and the raw input, the best marked\n"
    "  --panel MODEL     with the workbench, a finger is still within 6 sigma of the panel\n"
    "                    model's still noise (at least 0.05 cm)\n"
    "  --fit-panel REC   fit a panel model (timing, noise at rest and moving, step, density)\n"
    "                    to a recording and write it as JSON on standard output\n"
    "  --density D       px/cm for --fit-panel when the recording gives no resolution\n"
    "                    (default 146, with a warning)\n"
    "  --simulate MODEL  write a synthetic getevent recording of every kind of stroke from a\n"
    "                    panel model on standard output, its true path to --truth-out FILE;\n"
    "                    --seed N (default 1), --human-strokes FILE adds human paths\n"
    "INPUT may also be such a capture: its rebuilt events are replayed, and the figures take\n"
    "the device's output from its output traces.\n"
    "Lines '#! setQuillonLogEnable N', '#! setZephyrLevel N' and\n"
    "'#! setQuillonPara PHASE POINTCOUNT VELOCITY WEIGHTS' in the recording call\n"
    "those entry points at their place in the stream (see tools/replay/README.md).\n"
    "  --help            this text\n"
    "  --version         print the library's version string and exit\n";

namespace {


// Bytes, or a number of KiB, MiB or GiB with K, M or G; at least 1.
bool parse_size(std::string_view text, unsigned long long& size) {
    unsigned long long scale = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
        scale = text.back() == 'K' ? 1ull << 10 : text.back() == 'M' ? 1ull << 20 : 1ull << 30;
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 12) {
        return false;
    }
    unsigned long long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<unsigned long long>(c - '0');
    }
    size = number * scale;
    return size > 0;
}

bool choose_device(options& parsed, device_choice choice, std::string& error) {
    if (parsed.device != device_choice::default_record) {
        error = "give at most one of --params, --no-device and --ioctl-error";
        return false;
    }
    parsed.device = choice;
    return true;
}

}  // namespace

bool parse_args(int argc, const char* const argv[], options& parsed, std::string& error) {
    bool input_given = false;
    bool log_given = false;
    bool options_end = false;
    bool compare_at_end = false;  // the params files of --compare ran to the end
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            if (input_given) {
                error = "more than one INPUT: " + quoted(arg);
                return false;
            }
            parsed.input_path = std::string(arg);
            input_given = true;
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
        if (arg == "--version") {
            parsed.version = true;
            continue;
        }
        if (arg == "--no-device" || arg == "--ioctl-error") {
            if (!choose_device(parsed, arg == "--no-device" ? device_choice::no_device
                                                            : device_choice::ioctl_error,
                               error)) {
                return false;
            }
            continue;
        }
        if (arg == "--trace") {
            parsed.trace = true;
            continue;
        }
        if (arg == "--stats") {
            parsed.stats = true;
            continue;
        }
        if (arg == "--progress" || arg == "--no-progress") {
            parsed.progress =
                arg == "--progress" ? progress_choice::always : progress_choice::never;
            continue;
        }
        if (arg == "--compare" || arg == "--compare-levels") {
            if (parsed.compare != compare_choice::none) {
                error = "give one --compare or --compare-levels";
                return false;
            }
            // The values run up to the next option (params files) or the
            // next word that is no integer (levels).
            if (arg == "--compare") {
                parsed.compare = compare_choice::params;
                while (i + 1 < argc && argv[i + 1][0] != '-') {
                    if (argv[i + 1][0] == '\0') {
                        error = "--compare needs params files, got an empty name";
                        return false;
                    }
                    parsed.compare_params.emplace_back(argv[++i]);
                }
                compare_at_end = i + 1 == argc;
            } else {
                parsed.compare = compare_choice::levels;
                int32_t level = 0;
                while (i + 1 < argc && parse_int32(argv[i + 1], level) == number_status::ok) {
                    parsed.compare_levels.push_back(level);
                    ++i;
                }
                if (parsed.compare_levels.size() < 2) {
                    error = "--compare-levels needs at least two 32-bit decimal integers";
                    return false;
                }
            }
            continue;
        }

        std::string value;
        bool matched = false;
        if (!option_value(argc, argv, i, "--params", value, matched, error)) {
            return false;
        }
        if (matched) {
            if (!choose_device(parsed, device_choice::params_file, error)) {
                return false;
            }
            parsed.params_path = value;
            continue;
        }
        if (!option_value(argc, argv, i, "--prop", value, matched, error)) {
            return false;
        }
        if (matched) {
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--prop needs NAME=VALUE, got " + quoted(value);
                return false;
            }
            parsed.properties.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            continue;
        }
        if (!option_value(argc, argv, i, "--zephyr-level", value, matched, error)) {
            return false;
        }
        if (matched) {
            if (parsed.zephyr_level_given) {
                error = "--zephyr-level given twice";
                return false;
            }
            if (parse_int32(value, parsed.zephyr_level) != number_status::ok) {
                error = "--zephyr-level needs a 32-bit decimal integer, got " + quoted(value);
                return false;
            }
            parsed.zephyr_level_given = true;
            continue;
        }
        if (!option_value(argc, argv, i, "--log", value, matched, error)) {
            return false;
        }
        if (matched) {
            if (log_given || value.empty()) {
                error = log_given ? "--log given twice" : "--log needs a file name";
                return false;
            }
            parsed.log_path = value;
            log_given = true;
            continue;
        }
        if (!option_value(argc, argv, i, "--report", value, matched, error)) {
            return false;
        }
        if (matched) {
            if (!parsed.report_path.empty() || value.empty()) {
                error = value.empty() ? "--report needs a file name" : "--report given twice";
                return false;
            }
            parsed.report_path = value;
            continue;
        }
        bool file_option = false;
        for (const auto& [name, target] :
             {std::pair<const char*, std::string*>{"--export", &parsed.export_path},
              std::pair<const char*, std::string*>{"--stats-json", &parsed.stats_json_path}}) {
            if (!option_value(argc, argv, i, name, value, matched, error)) {
                return false;
            }
            if (matched) {
                if (!target->empty() || value.empty()) {
                    error = std::string(name) + (value.empty() ? " needs a file name" : " given twice");
                    return false;
                }
                *target = value;
                file_option = true;
                break;
            }
        }
        if (file_option) {
            continue;
        }
        for (const auto& [name, target] :
             {std::pair<const char*, std::string*>{"--fit-panel", &parsed.fit_panel_path},
              std::pair<const char*, std::string*>{"--density", &parsed.density},
              std::pair<const char*, std::string*>{"--simulate", &parsed.simulate_path},
              std::pair<const char*, std::string*>{"--seed", &parsed.seed},
              std::pair<const char*, std::string*>{"--truth-out", &parsed.truth_out_path},
              std::pair<const char*, std::string*>{"--human-strokes", &parsed.human_strokes_path},
              std::pair<const char*, std::string*>{"--truth", &parsed.truth_path},
              std::pair<const char*, std::string*>{"--latency", &parsed.latency},
              std::pair<const char*, std::string*>{"--panel", &parsed.panel_path}}) {
            if (!option_value(argc, argv, i, name, value, matched, error)) {
                return false;
            }
            if (matched) {
                if (value.empty()) {
                    error = std::string(name) + " needs a value";
                    return false;
                }
                *target = value;
                file_option = true;
                break;
            }
        }
        if (file_option) {
            continue;
        }
        if (!option_value(argc, argv, i, "--device", value, matched, error)) {
            return false;
        }
        if (matched) {
            if (!parsed.input_device.empty() || value.empty()) {
                error = value.empty() ? "--device needs a path, name or number" : "--device given twice";
                return false;
            }
            parsed.input_device = value;
            continue;
        }
        if (!option_value(argc, argv, i, "--reference", value, matched, error)) {
            return false;
        }
        if (matched) {
            // Its filter and numbers are checked with the workbench's runs.
            if (value.empty()) {
                error = "--reference needs a filter";
                return false;
            }
            parsed.references.push_back(value);
            continue;
        }
        if (!option_value(argc, argv, i, "--copy-limit", value, matched, error)) {
            return false;
        }
        if (matched) {
            if (!parse_size(value, parsed.copy_limit)) {
                error = "--copy-limit needs a size in bytes (or with K, M or G), got " +
                        quoted(value);
                return false;
            }
            continue;
        }
        if (!option_value(argc, argv, i, "--check-log", value, matched, error)) {
            return false;
        }
        if (matched) {
            if (!parsed.check_log_path.empty() || value.empty()) {
                error = value.empty() ? "--check-log needs a file name"
                                      : "--check-log given twice";
                return false;
            }
            parsed.check_log_path = value;
            continue;
        }
        error = "unknown option " + quoted(arg);
        return false;
    }
    if (parsed.compare == compare_choice::params && !input_given && compare_at_end &&
        parsed.compare_params.size() > 2) {
        // "--compare A B INPUT": the last name is the recording.
        parsed.input_path = parsed.compare_params.back();
        parsed.compare_params.pop_back();
    }
    if (parsed.compare == compare_choice::params && parsed.compare_params.size() < 2) {
        error = "--compare needs at least two params files";
        return false;
    }
    if (!parsed.check_log_path.empty() &&
        (input_given || log_given || parsed.device != device_choice::default_record ||
         !parsed.properties.empty() || parsed.zephyr_level_given || parsed.trace ||
         parsed.stats || !parsed.report_path.empty() || !parsed.export_path.empty() ||
         !parsed.stats_json_path.empty() || !parsed.references.empty() ||
         !parsed.input_device.empty() || parsed.compare != compare_choice::none)) {
        error = "--check-log takes the device, the platform and the calls from the capture: "
                "give it alone";
        return false;
    }
    if (parsed.compare == compare_choice::params &&
        parsed.device != device_choice::default_record) {
        error = "--compare chooses the device records: give no --params, --no-device or "
                "--ioctl-error with it";
        return false;
    }
    if (parsed.compare == compare_choice::levels && parsed.zephyr_level_given) {
        error = "--compare-levels chooses the prediction levels: give no --zephyr-level with it";
        return false;
    }
    if (parsed.device == device_choice::params_file && parsed.params_path.empty()) {
        error = "--params needs a file name";
        return false;
    }
    return true;
}

}  // namespace replay
