// The command line of quillon-replay.
#ifndef QUILLON_REPLAY_ARGS_H
#define QUILLON_REPLAY_ARGS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace replay {

// Reads the value of option `name` at argv[i], given as "--name VALUE" (i
// moves on to the value) or "--name=VALUE". `matched` says whether argv[i]
// is that option; false only when the value is missing, with `error` set.
bool option_value(int argc, const char* const argv[], int& i, std::string_view name,
                  std::string& value, bool& matched, std::string& error);

enum class device_choice {
    default_record,  // the built-in record
    params_file,     // --params FILE
    no_device,       // --no-device: "/dev/touch" cannot be opened
    ioctl_error,     // --ioctl-error: the parameter ioctl fails
};

enum class compare_choice {
    none,
    params,  // --compare PARAMS_A PARAMS_B...: device records
    levels,  // --compare-levels N M...: prediction levels
};

enum class progress_choice { automatic, always, never };

constexpr unsigned long long default_copy_limit = 1ull << 30;  // 1 GiB

struct options {
    device_choice device = device_choice::default_record;
    std::string params_path;
    std::vector<std::pair<std::string, std::string>> properties;  // in command-line order
    bool zephyr_level_given = false;
    int32_t zephyr_level = 0;
    bool trace = false;
    std::string log_path;  // empty: messages to standard error
    std::string input_path;  // empty or "-": standard input
    // --device PATH|NAME|NUMBER: the device of a recording of several whose
    // events reach the library; empty: the touch device.
    std::string input_device;
    // The device picked (by main, from the recording): empty for all.
    std::string picked_device_path;
    bool help = false;
    bool version = false;  // --version
    std::string check_log_path;  // --check-log CAPTURE

    // The workbench.
    bool stats = false;       // --stats: the figures on standard error after the replay
    std::string report_path;  // --report FILE.html
    std::string export_path;  // --export FILE.csv: every frame of every run
    std::string stats_json_path;  // --stats-json FILE: every figure of every run
    std::vector<std::string> references;  // --reference FILTER[:PARAMS], in command-line order
    compare_choice compare = compare_choice::none;
    std::vector<std::string> compare_params;  // two or more
    std::vector<int32_t> compare_levels;      // two or more
    progress_choice progress = progress_choice::automatic;
    // --copy-limit: the most bytes copied of an input that is not a
    // regular file, for the workbench's several runs.
    unsigned long long copy_limit = default_copy_limit;

    // Panel models and figures against a true path (tools/panel/).
    std::string fit_panel_path;    // --fit-panel REC: the fitted model as JSON on standard output
    std::string density;           // --density PX_PER_CM: when the recording gives no resolution
    std::string simulate_path;     // --simulate MODEL: a synthetic recording on standard output
    std::string seed = "1";        // --seed N
    std::string truth_out_path;    // --truth-out FILE: the simulated strokes' true path
    std::string human_strokes_path;  // --human-strokes FILE: human paths to simulate too
    std::string truth_path;        // --truth FILE: figures against the true path
    std::string latency;           // --latency MS: every run scored at one common latency
    std::string panel_path;        // --panel MODEL: the still threshold follows its noise
};

// The two lines of usage, and what each option does.
extern const char usage_synopsis[];
extern const char usage_details[];

// False with a one-line message on a command line that cannot be used.
bool parse_args(int argc, const char* const argv[], options& parsed, std::string& error);

}  // namespace replay

#endif
