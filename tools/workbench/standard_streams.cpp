/*
 * Decides whether the command line's uses of "-" can be met together, and writes text to standard
 * output. The checks look only at the parsed options and touch no stream, so they can run before
 * anything is read or written.
 */
#include "workbench/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace workbench {
namespace {

struct named_output {
    const char* option;
    const std::string* path;
};

}  // namespace

bool standard_output_taken(const workbench_options& o) {
    return is_standard_output(o.log_path) || is_standard_output(o.report_path) ||
           is_standard_output(o.export_path) || is_standard_output(o.stats_json_path);
}

bool check_standard_output(const workbench_options& o, std::string& error) {
    const named_output outputs[] = {{"--log", &o.log_path},
                                    {"--report", &o.report_path},
                                    {"--export", &o.export_path},
                                    {"--stats-json", &o.stats_json_path}};
    // The first option found to be "-". The message names the pair in the order of the list above,
    // not in that of the command line.
    const char* taken = nullptr;
    for (const named_output& output : outputs) {
        if (!is_standard_output(*output.path)) {
            continue;
        }
        if (taken != nullptr) {
            error = std::string(taken) + " and " + output.option +
                    " both name standard output ('-'): one output may take it";
            return false;
        }
        taken = output.option;
    }
    return true;
}

bool check_standard_input(const workbench_options& o, const std::string& input_path,
                          std::string& error) {
    // The recording is the first reader when it comes from standard input; one params file given
    // as "-" then makes two, which is refused.
    int readers = input_path.empty() || input_path == "-" ? 1 : 0;
    const bool recording = readers == 1;
    std::vector<std::string> params = o.compare_params;
    // The params path counts only when the device is chosen by it; otherwise a "-" there is not
    // looked at.
    if (o.device == replay::device_choice::params_file) {
        params.push_back(o.params_path);
    }
    for (const std::string& path : params) {
        readers += path == "-";
    }
    if (readers <= 1) {
        return true;
    }
    error = recording ? "standard input ('-') is the recording here (no INPUT, or '-'): a params "
                        "file cannot be read from it too"
                      : "standard input ('-') can be read for one params file only";
    return false;
}

bool write_standard_output(const std::string& text, const char* what, std::string& error) {
    // Cleared so that an error left by an earlier call is not reported as the cause when the write
    // sets none.
    errno = 0;
    // The flush is part of the test: a short text may only reach the buffer, and a full disk then
    // shows up here.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        error = std::string("standard output: cannot write ") + what + ": " +
                (errno != 0 ? std::strerror(errno) : "write error");
        return false;
    }
    return true;
}

}  // namespace workbench
