// What a command writes for its command line itself, alike in both: a
// refused command line, --help and --version.
#ifndef QUILLON_CLI_ANSWERS_H
#define QUILLON_CLI_ANSWERS_H

#include <string>

#include "cli/reader.h"

namespace cli {

// "TOOL: MESSAGE" on standard error, then the synopsis, or for an option
// the command does not have only "Try 'TOOL --help' for more
// information."; returns the exit status of a usage error, 2.
int refuse(const char* tool, const refusal& why, const char* synopsis);

// Writes `text` to standard output: 0, or after a message on standard
// error 2 when it could not all be written (a full disk, a closed pipe).
int answer(const char* tool, const std::string& text);

}  // namespace cli

#endif
