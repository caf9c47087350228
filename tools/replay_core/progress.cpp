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

constexpr int64_t first_delay_ns = 1000000000;  // a second of work before the line appears
constexpr int64_t interval_ns = 100000000;      // then ten updates a second at most

}  // namespace

progress_meter::progress_meter(progress_mode mode, std::string label, unsigned long long total)
    : enabled_(mode == progress_mode::always ||
               (mode == progress_mode::automatic && isatty(STDERR_FILENO) == 1)),
      keep_(mode == progress_mode::always),
      label_(std::move(label)),
      total_(total) {
    if (enabled_) {
        start_ns_ = now_ns();
        next_ns_ = start_ns_ + (keep_ ? 0 : first_delay_ns);
    }
}

void progress_meter::tick() {
    const int64_t now = now_ns();
    if (now < next_ns_) {
        return;
    }
    next_ns_ = now + interval_ns;
    show();
}

void progress_meter::show() {
    char line[160];
    const char* sep = label_.empty() ? "" : ": ";
    int n = 0;
    if (total_ > 0) {
        const unsigned long long done = done_ > total_ ? total_ : done_;
        n = std::snprintf(line, sizeof line, "quillon-replay: %s%sreplayed %llu events (%llu %%)",
                          label_.c_str(), sep, events_, done * 100 / total_);
    } else {
        n = std::snprintf(line, sizeof line, "quillon-replay: %s%sreplayed %llu events",
                          label_.c_str(), sep, events_);
    }
    const size_t length = n < 0 ? 0 : static_cast<size_t>(n) >= sizeof line ? sizeof line - 1
                                                                             : static_cast<size_t>(n);
    // Blanks wipe what a longer earlier line left.
    const size_t pad = width_ > length ? width_ - length : 0;
    std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(pad), "");
    std::fflush(stderr);
    width_ = length;
    shown_ = true;
}

void progress_meter::finish() {
    if (!enabled_) {
        return;
    }
    if (keep_) {
        show();
        std::fputc('\n', stderr);
    } else if (shown_) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    }
    std::fflush(stderr);
    enabled_ = false;
}

}  // namespace replay
