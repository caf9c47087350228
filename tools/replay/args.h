// The command line of quillon-replay.
#ifndef QUILLON_REPLAY_ARGS_H
#define QUILLON_REPLAY_ARGS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace replay {

enum class device_choice {
    default_record,  // the built-in record
    params_file,     // --params FILE
    no_device,       // --no-device: "/dev/touch" cannot be opened
    ioctl_error,     // --ioctl-error: the parameter ioctl fails
};

enum class compare_choice {
    none,
    params,  // --compare PARAMS_A PARAMS_B: two device records
    levels,  // --compare-levels N M: two prediction levels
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
    bool help = false;
    bool version = false;  // --version
    std::string check_log_path;  // --check-log CAPTURE

    // The workbench.
    bool stats = false;       // --stats: the figures on standard error after the replay
    std::string report_path;  // --report FILE.html
    compare_choice compare = compare_choice::none;
    std::string compare_params[2];
    int32_t compare_levels[2] = {0, 0};
    progress_choice progress = progress_choice::automatic;
    // --copy-limit: the most bytes copied of an input that is not a
    // regular file, for the workbench's several runs.
    unsigned long long copy_limit = default_copy_limit;
};

// The two lines of usage, and what each option does.
extern const char usage_synopsis[];
extern const char usage_details[];

// False with a one-line message on a command line that cannot be used.
bool parse_args(int argc, const char* const argv[], options& parsed, std::string& error);

}  // namespace replay

#endif
