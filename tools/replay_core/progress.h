// The progress line on standard error: "\r"-updated
// "quillon-replay: replayed N events (P %)" while a long replay runs.
#ifndef QUILLON_REPLAY_PROGRESS_H
#define QUILLON_REPLAY_PROGRESS_H

#include <cstdint>
#include <string>

namespace replay {

enum class progress_mode {
    automatic,  // only when standard error is a terminal, after the first second of work
    always,     // from the start, and the last line stays (with a line feed)
    never,
};

class progress_meter {
public:
    // `total`: the units the replay goes through (bytes of a file, events of
    // a document), 0 when unknown (a pipe): then no percentage is shown.
    // `label` stands before the count when several runs are replayed.
    progress_meter(progress_mode mode, std::string label, unsigned long long total);
    progress_meter(const progress_meter&) = delete;
    progress_meter& operator=(const progress_meter&) = delete;

    // One more event replayed; `done`: the units gone through so far.
    void event(unsigned long long done) {
        ++events_;
        done_ = done;
        if (enabled_ && (events_ & 255u) == 0) {
            tick();
        }
    }
    // The units counted change (a document read whole counts its events).
    void set_total(unsigned long long total) { total_ = total; }
    // The replay ended: the last count stays (always) or the line is wiped.
    void finish();

private:
    void tick();
    void show();

    bool enabled_;
    bool keep_;
    std::string label_;
    unsigned long long total_;
    unsigned long long done_ = 0;
    unsigned long long events_ = 0;
    int64_t start_ns_ = 0;
    int64_t next_ns_ = 0;
    bool shown_ = false;
    size_t width_ = 0;
};

}  // namespace replay

#endif
