/*
 * Reports on a command's own command line and returns the exit status for it; neither function
 * ends the process, so the caller passes the status on.
 */
#include "cli/answers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

int refuse(const char* tool, const refusal& why, const char* synopsis) {
    std::fprintf(stderr, "%s: %s\n", tool, why.message.c_str());
    if (why.unknown_option) {
        std::fprintf(stderr, "Try '%s --help' for more information.\n", tool);
    } else {
        std::fputs(synopsis, stderr);
    }
    return 2;
}

int answer(const char* tool, const std::string& text) {
    // Cleared so that an earlier call's error is not named as the cause; if it is still 0 after a
    // failure, the message says "write error".
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) {
        return 0;
    }
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", tool,
                 error != 0 ? std::strerror(error) : "write error");
    return 2;
}

}  // namespace cli
