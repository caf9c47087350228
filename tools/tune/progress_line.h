// The search's progress line on standard error, updated in place ("\r") at
// most ten times a second: records measured, the best so far and the time
// left. Shown when standard error is a terminal, or always when asked; an
// asked-for line stays at the end (with a line feed), otherwise it is wiped.
#ifndef QUILLON_TUNE_PROGRESS_LINE_H
#define QUILLON_TUNE_PROGRESS_LINE_H

#include <cstdint>
#include <string>

#include "tune/command_line.h"

namespace tune {

class progress_line {
public:
    explicit progress_line(progress_choice choice);
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    bool enabled() const { return enabled_; }
    // The text after "quillon-tune: "; shown when the last update is a tenth
    // of a second old, or at once with `now`.
    void update(const std::string& text, bool now = false);
    void finish();

private:
    bool enabled_;
    bool keep_;
    std::string last_;
    int64_t next_ns_ = 0;
    size_t width_ = 0;
};

}  // namespace tune

#endif
