// Exact sums of a straight-line fit over a window of frames that moves
// forward only, for the steady stretch search: they tell, without the fit
// itself, that the fit of a window certainly fails.
#ifndef QUILLON_WORKBENCH_EXACT_FIT_WINDOW_H
#define QUILLON_WORKBENCH_EXACT_FIT_WINDOW_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "workbench/frames.h"

namespace workbench {

// A signed 128-bit integer in two's complement, for the exact sums below
// (32-bit targets have no __int128): sums, products of two 64-bit
// integers, and the nearest long double.
struct wide {
    uint64_t lo = 0;
    uint64_t hi = 0;

    static wide of(int64_t v) { return {static_cast<uint64_t>(v), v < 0 ? ~uint64_t{0} : 0}; }
    static wide product(int64_t a, int64_t b) {
        const bool negative = (a < 0) != (b < 0);
        const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
        const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
        const uint64_t a0 = ua & 0xFFFFFFFFu, a1 = ua >> 32;
        const uint64_t b0 = ub & 0xFFFFFFFFu, b1 = ub >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
        wide r{(middle << 32) | (p00 & 0xFFFFFFFFu),
               p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32)};
        return negative ? -r : r;
    }
    wide operator-() const {
        wide r{~lo + 1, ~hi};
        if (r.lo == 0) {
            ++r.hi;
        }
        return r;
    }
    wide operator+(const wide& b) const {
        wide r{lo + b.lo, hi + b.hi};
        if (r.lo < lo) {
            ++r.hi;
        }
        return r;
    }
    wide operator-(const wide& b) const { return *this + -b; }
    long double value() const {
        if (static_cast<int64_t>(hi) < 0) {
            return -(-*this).value();
        }
        return static_cast<long double>(hi) * 18446744073709551616.0L +
               static_cast<long double>(lo);
    }
};

// Times in whole microseconds and positions in whole pixels, as the runs
// give them, let the sums of a fit over a sliding window be kept exactly in
// integers. They only tell, ahead of the fit itself, that the fit of a
// stretch fails by more than its rounding could move it, so that a start
// which cannot succeed costs O(1) instead of a fit over its whole window;
// every stretch found still comes from the search's own fit in double, so
// the result is that of trying each start in turn.
class exact_window {
public:
    // Whether the frames' times and positions are whole microseconds and
    // pixels within the range the integer sums hold.
    static bool usable(const stroke_frames& frames);

    explicit exact_window(const stroke_frames& frames);

    // The window becomes frames [first, last].
    void move_to(size_t first, size_t last);

    // True when the fit of the window certainly fails: its RMS residual
    // is above `max_residual` or its speed below `min_speed` (px, px/ms)
    // by more than the fit's rounding, in double, can account for.
    bool certainly_fails(double max_residual, double min_speed) const;

private:
    static constexpr size_t max_frames = size_t{1} << 22;
    static constexpr double max_us = 1099511627776.0;  // 2^40 µs, about 12 days
    static constexpr double max_px = 1073741824.0;     // 2^30

    int64_t time_us(size_t k) const {
        return static_cast<int64_t>(std::nearbyint(frames_[k].t_ms * 1000.0));
    }
    std::pair<int64_t, int64_t> offset(size_t k) const {
        return {static_cast<int64_t>(frames_[k].raw.x - frames_[0].raw.x),
                static_cast<int64_t>(frames_[k].raw.y - frames_[0].raw.y)};
    }

    void take(size_t k, int sign);

    const stroke_frames& frames_;
    double range_x_ = 0;
    double range_y_ = 0;
    size_t begin_ = 0;  // the window is [begin_, end_)
    size_t end_ = 0;
    // Sums of the times (µs) and of the offsets from the first frame (px).
    int64_t su_ = 0, sx_ = 0, sy_ = 0;
    wide su2_, sx2_, sxu_, sy2_, syu_;
};

}  // namespace workbench

#endif
