// "-" as a file of the command line: standard output for an output option,
// standard input for an input. At most one output may take standard
// output; the replayed events, which otherwise go there, are then not
// written. Standard input can be one input only: the recording (when no
// INPUT is given, or "-") or one params file.
#ifndef QUILLON_WORKBENCH_STANDARD_STREAMS_H
#define QUILLON_WORKBENCH_STANDARD_STREAMS_H

#include <string>

#include "workbench/workbench_options.h"

namespace workbench {

inline bool is_standard_output(const std::string& path) {
    return path == "-";
}

// Whether an output option (--log, --report, --export, --stats-json) is "-".
bool standard_output_taken(const workbench_options& options);

// False with a message when more than one output option is "-".
bool check_standard_output(const workbench_options& options, std::string& error);

// False with a message when standard input is named for more than one
// input; `input_path` is the recording's (empty or "-": standard input).
bool check_standard_input(const workbench_options& options, const std::string& input_path,
                          std::string& error);

// `text` written to standard output and flushed; false with a message
// naming `what` on a write error.
bool write_standard_output(const std::string& text, const char* what, std::string& error);

}  // namespace workbench

#endif
