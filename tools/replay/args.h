// The command line of quillon-replay.
#ifndef QUILLON_REPLAY_ARGS_H
#define QUILLON_REPLAY_ARGS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbench/workbench_options.h"

namespace replay {

// Reads the value of option `name` at argv[i], given as "--name VALUE" (i
// moves on to the value) or "--name=VALUE". `matched` says whether argv[i]
// is that option; false only when the value is missing, with `error` set.
bool option_value(int argc, const char* const argv[], int& i, std::string_view name,
                  std::string& value, bool& matched, std::string& error);

using workbench::compare_choice;
using workbench::default_copy_limit;
using workbench::progress_choice;

// The whole command line: what the runs and the workbench take, and what
// only the command itself reads.
struct options : workbench::workbench_options {
    std::string input_path;  // empty or "-": standard input
    bool help = false;
    bool version = false;  // --version
    std::string check_log_path;  // --check-log CAPTURE
};

// The two lines of usage, and what each option does.
extern const char usage_synopsis[];
extern const char usage_details[];

// False with a one-line message on a command line that cannot be used.
bool parse_args(int argc, const char* const argv[], options& parsed, std::string& error);

}  // namespace replay

#endif
