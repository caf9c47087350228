// The progress line on standard error: "\r"-updated
// "quillon-replay: replayed N events (P %)" while a long replay runs, on the
// line that quillon-tune's search shows its progress on too.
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

// A line on standard error rewritten in place ("\r") while long work runs:
// shown when standard error is a terminal (automatic, after `first_delay_ns`
// of work) or from the start (always). A line shown always stays at the
// end, with a line feed; otherwise it is wiped.
class progress_line {
public:
    explicit progress_line(progress_mode mode, int64_t first_delay_ns = 0);
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    bool enabled() const { return enabled_; }
    // Whether a new text is due: the first delay, then a tenth of a second
    // since the last one, has passed; with `now`, it is due at once. A
    // true answer starts the next tenth of a second.
    bool due(bool now = false);
    // `text`, the whole line, in place of the last one.
    void show(const std::string& text);
    // The work ended: `last` (when not empty) is shown once more and stays
    // (always), or the line is wiped.
    void finish(const std::string& last);

private:
    bool enabled_;
    bool keep_;
    int64_t next_ns_ = 0;
    size_t width_ = 0;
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
        if (line_.enabled() && (events_ & 255u) == 0 && line_.due()) {
            line_.show(text());
        }
    }
    // The units counted change (a document read whole counts its events).
    void set_total(unsigned long long total) { total_ = total; }
    // The replay ended: the last count stays (always) or the line is wiped.
    void finish();

private:
    std::string text() const;

    progress_line line_;
    std::string label_;
    unsigned long long total_;
    unsigned long long done_ = 0;
    unsigned long long events_ = 0;
};

}  // namespace replay

#endif
