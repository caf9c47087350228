// quillon-replay: runs a recorded getevent stream through libquillon on the
// host, with the host stand-ins of the touch driver, the system properties
// and the log.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "args.h"
#include "params_file.h"
#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "quillon_host/properties.h"
#include "quillon_host/touch_driver.h"
#include "replay.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
    return 1;
}

}  // namespace

static_assert(replay::record_fields == quillon_host::TOUCH_RECORD_FIELDS,
              "the params file holds one device record");

int main(int argc, char** argv) {
    replay::options options;
    std::string error;
    if (!replay::parse_args(argc, argv, options, error)) {
        std::fprintf(stderr, "quillon-replay: %s\n%s", error.c_str(), replay::usage_synopsis);
        return 2;
    }
    if (options.help) {
        std::fputs(replay::usage_synopsis, stdout);
        std::fputs(replay::usage_details, stdout);
        return 0;
    }

    // Everything that can be refused is checked before the library runs.
    int32_t record[replay::record_fields];
    if (options.device == replay::device_choice::params_file &&
        !replay::read_params_file(options.params_path, record, error)) {
        return fail(error);
    }
    const bool from_stdin = options.input_path.empty() || options.input_path == "-";
    const std::string input_name = from_stdin ? "<stdin>" : options.input_path;
    int input = STDIN_FILENO;
    if (!from_stdin) {
        input = open(options.input_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            return fail(input_name + ": cannot open: " + std::strerror(errno));
        }
    }
    std::FILE* log = nullptr;
    if (!options.log_path.empty()) {
        log = std::fopen(options.log_path.c_str(), "w");
        if (log == nullptr) {
            return fail(options.log_path + ": cannot open the log file: " + std::strerror(errno));
        }
        quillon_host::set_log_stream(log);
    }

    switch (options.device) {
        case replay::device_choice::default_record:
            quillon_host::touch_set_record(quillon_host::default_touch_record);
            break;
        case replay::device_choice::params_file:
            quillon_host::touch_set_record(record);
            break;
        case replay::device_choice::no_device:
            quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
            break;
        case replay::device_choice::ioctl_error:
            quillon_host::touch_set_mode(quillon_host::touch_mode::ioctl_error);
            break;
    }
    for (const auto& property : options.properties) {
        quillon_host::set_property(property.first, property.second);
    }
    if (options.trace) {
        setQuillonLogEnable(1);
    }
    if (options.zephyr_level_given) {
        setZephyrLevel(options.zephyr_level);
    }

    int status = replay::replay_stream(input, input_name.c_str(), stdout);

    if (status == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        status = fail(std::string("cannot write the output: ") + std::strerror(errno));
    }
    if (log != nullptr) {
        quillon_host::set_log_stream(nullptr);
        if (std::fclose(log) != 0) {
            status = fail(options.log_path + ": cannot write the log file: " +
                          std::strerror(errno));
        }
    }
    if (!from_stdin) {
        close(input);
    }
    return status;
}
