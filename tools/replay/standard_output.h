// "-" as an output option's file: standard output. At most one output may
// take it; the replayed events, which otherwise go to standard output, are
// then not written.
#ifndef QUILLON_REPLAY_STANDARD_OUTPUT_H
#define QUILLON_REPLAY_STANDARD_OUTPUT_H

#include <string>

#include "args.h"

namespace replay {

inline bool is_standard_output(const std::string& path) { return path == "-"; }

// Whether an output option (--log, --report, --export, --stats-json) is "-".
bool standard_output_taken(const options& options);

// False with a message when more than one output option is "-".
bool check_standard_output(const options& options, std::string& error);

// `text` written to standard output and flushed; false with a message
// naming `what` on a write error.
bool write_standard_output(const std::string& text, const char* what, std::string& error);

}  // namespace replay

#endif
