// What one run of a recording takes from the command line beside its plan:
// the device behind /dev/touch, the platform's properties, the tracing, the
// user's log, the device of a recording of several whose events reach the
// library, and the most copied of an input that is not a regular file.
#ifndef QUILLON_REPLAY_CORE_RUN_OPTIONS_H
#define QUILLON_REPLAY_CORE_RUN_OPTIONS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "forms/logcat_format.h"

namespace replay {

enum class device_choice {
    default_record,  // the built-in record
    params_file,     // --params FILE
    no_device,       // --no-device: "/dev/touch" cannot be opened
    ioctl_error,     // --ioctl-error: the parameter ioctl fails
};

constexpr unsigned long long default_copy_limit = 1ull << 30;  // 1 GiB

struct run_options {
    device_choice device = device_choice::default_record;
    std::string params_path;
    std::vector<std::pair<std::string, std::string>> properties;  // in command-line order
    bool zephyr_level_given = false;
    int32_t zephyr_level = 0;
    bool trace = false;
    std::string log_path;  // empty: messages to standard error
    // --log-format FORM[,MODIFIER...]: the messages in a logcat form
    // instead of the tool's own "P/TAG: text".
    bool log_format_given = false;
    logcat_style log_format;
    // --device PATH|NAME|NUMBER: the device of a recording of several whose
    // events reach the library; empty: the touch device.
    std::string input_device;
    // The device picked (by main, from the recording): empty for all.
    std::string picked_device_path;
    // --copy-limit: the most bytes copied of an input that is not a
    // regular file, for the workbench's several runs and for a YAML
    // recording read from a pipe.
    unsigned long long copy_limit = default_copy_limit;
};

}  // namespace replay

#endif
