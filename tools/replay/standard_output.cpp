/*
 * Finds the output options that name standard output, and writes text there. check_standard_output
 * refuses a second taker; standard_output_taken tells whether there is one and does not look for a
 * conflict.
 */
#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace replay {
namespace {

// Points into the options, so an entry is good only as long as they live.
struct named_output {
    const char* option;
    const std::string* path;
};

}  // namespace

bool standard_output_taken(const options& o) {
    return is_standard_output(o.log_path) || is_standard_output(o.report_path) ||
           is_standard_output(o.export_path) || is_standard_output(o.stats_json_path);
}

bool check_standard_output(const options& o, std::string& error) {
    const named_output outputs[] = {{"--log", &o.log_path},
                                    {"--report", &o.report_path},
                                    {"--export", &o.export_path},
                                    {"--stats-json", &o.stats_json_path}};
    const char* taken = nullptr;
    for (const named_output& output : outputs) {
        if (!is_standard_output(*output.path)) {
            continue;
        }
        // With --log and --export both "-", `taken` is "--log" when --export is reached, and the
        // message names both.
        if (taken != nullptr) {
            error = std::string(taken) + " and " + output.option +
                    " both name standard output ('-'): one output may take it";
            return false;
        }
        taken = output.option;
    }
    return true;
}

bool write_standard_output(const std::string& text, const char* what, std::string& error) {
    // Cleared so that a failure that sets no errno reads "write error" and not an older reason.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        error = std::string("standard output: cannot write ") + what + ": " +
                (errno != 0 ? std::strerror(errno) : "write error");
        return false;
    }
    return true;
}

}  // namespace replay
