/*
 * Decides when a progress line may be redrawn on standard error, and draws, pads and finally wipes
 * or keeps it. progress_meter builds the text from its event counts and leaves timing and drawing
 * to its progress_line. Whether the line is shown at all is settled at construction, and finish
 * turns it off for good.
 */
#include "replay_core/progress.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace replay {
namespace {

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr int64_t replay_first_delay_ns = 1000000000;  // a second of work before the line appears
constexpr int64_t interval_ns = 100000000;             // then ten updates a second at most

}  // namespace

progress_line::progress_line(progress_mode mode, int64_t first_delay_ns)
    : enabled_(mode == progress_mode::always ||
               (mode == progress_mode::automatic && isatty(STDERR_FILENO) == 1)),
      keep_(mode == progress_mode::always) {
    if (enabled_) {
        next_ns_ = now_ns() + (keep_ ? 0 : first_delay_ns);
    }
}

bool progress_line::due(bool now) {
    const int64_t t = now_ns();
    if (!now && t < next_ns_) {
        return false;
    }
    // Counted from now rather than from the missed deadline, so a late call is not followed by a
    // burst of updates.
    next_ns_ = t + interval_ns;
    return true;
}

void progress_line::show(const std::string& text) {
    // Blanks wipe what a longer earlier line left.
    const size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    // After a line of 50 characters, a text of 47 is followed by 3 blanks.
    std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    std::fflush(stderr);
    width_ = text.size();
}

void progress_line::finish(const std::string& last) {
    if (!enabled_) {
        return;
    }
    if (keep_) {
        if (!last.empty()) {
            show(last);
        }
        std::fputc('\n', stderr);
    } else if (width_ > 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    }
    std::fflush(stderr);
    // A second finish then does nothing.
    enabled_ = false;
}

progress_meter::progress_meter(progress_mode mode, std::string label, unsigned long long total)
    : line_(mode, replay_first_delay_ns), label_(std::move(label)), total_(total) {}

std::string progress_meter::text() const {
    char line[160];
    const char* sep = label_.empty() ? "" : ": ";
    int n = 0;
    if (total_ > 0) {
        // Capped so that the share never passes 100 %; the division rounds down, so 199 of 200
        // shows 99.
        const unsigned long long done = done_ > total_ ? total_ : done_;
        n = std::snprintf(line, sizeof line, "quillon-replay: %s%sreplayed %llu events (%llu %%)",
                          label_.c_str(), sep, events_, done * 100 / total_);
    } else {
        n = std::snprintf(line, sizeof line, "quillon-replay: %s%sreplayed %llu events",
                          label_.c_str(), sep, events_);
    }
    // snprintf returns the length the full text would have had: with a long label it may say 200
    // while `line` holds 159 characters and the terminating null.
    const size_t length = n < 0                                   ? 0
                          : static_cast<size_t>(n) >= sizeof line ? sizeof line - 1
                                                                  : static_cast<size_t>(n);
    return std::string(line, length);
}

void progress_meter::finish() {
    if (line_.enabled()) {
        line_.finish(text());
    }
}

}  // namespace replay
