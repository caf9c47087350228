/*
 * Redraws one line of standard error in place. update draws at a limited rate, and finish settles
 * the line and switches the object off, so later calls of either print nothing.
 */
#include "tune/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "tune/pool.h"

namespace tune {

progress_line::progress_line(progress_choice choice)
    : enabled_(choice == progress_choice::always ||
               (choice == progress_choice::automatic && isatty(STDERR_FILENO) == 1)),
      keep_(choice == progress_choice::always) {}

void progress_line::update(const std::string& text, bool now) {
    if (!enabled_) {
        return;
    }
    // Stored before the rate limit can drop the text, so that finish can draw the newest one.
    last_ = text;
    const int64_t t = now_ns();
    if (!now && t < next_ns_) {
        return;
    }
    next_ns_ = t + 100000000;
    const std::string line = "quillon-tune: " + text;
    // Blanks cover the tail of a longer predecessor: 34 characters after 40 get 6 blanks.
    const size_t pad = width_ > line.size() ? width_ - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(stderr);
    width_ = line.size();
}

void progress_line::finish() {
    if (!enabled_) {
        return;
    }
    if (keep_) {
        if (!last_.empty()) {
            update(last_, true);
        }
        std::fputc('\n', stderr);
    } else if (width_ > 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    }
    std::fflush(stderr);
    enabled_ = false;
}

}  // namespace tune
