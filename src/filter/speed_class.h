// Speed classes: the integer speeds of the intervals in cm/s against the
// thresholds of the classes, compared without dividing.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_SPEED_CLASS_H
#define QUILLON_FILTER_SPEED_CLASS_H

#include "filter/filter_state.h"
#include "filter/filter_window.h"
#include "log/log.h"

namespace {

// Whether the speed of an interval, (speed dividend) / (length) in unsigned
// 32-bit division with a zero length giving 0, is below the threshold,
// compared unsigned. For a length t above 0 and whole numbers q and v,
// floor(q / t) < v holds exactly when q < v * t, which the 64-bit product
// forms without rounding or wrapping (both factors are below 2^32): no
// division is needed. A zero length is held as 1 with a dividend of 0
// (see filter_interval), which gives 0 < v: the speed 0, below every
// threshold but 0.
// Each test forms its own product from the two 32-bit factors: one
// multiply-long instruction on the 32-bit target, where a widened length
// shared between the tests would be kept as a 64-bit value, spilled, and
// multiplied in full.
bool below(const filter_interval& iv, int32_t threshold) {
    uint32_t length = iv.length_ms;
    asm volatile("" : "+r"(length));
    const uint32_t v = static_cast<uint32_t>(threshold);
    return static_cast<uint64_t>(iv.speed_dividend) < static_cast<uint64_t>(v) * length;
}

}  // namespace

// The class of the current movement, with its trace. Class 0 looks at
// interval 1 besides the current one, classes 1 and 2 at interval 2.
template <bool Traced>
EVENT_PATH_INLINE speed_class choose_speed_class(const filter_axis_history& h,
                                                 const filter_window& w,
                                                 const filter_tables& tables) {
    const int32_t* v = tables.velocity;
    const filter_interval& current = w.current;
    if (below(current, v[0]) && below(h.held[1], v[0])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x, orgin_p_dir:0x%x, orgin_n_dir:0x%x",
                  v[0], w.output_rising, w.output_falling, w.input_rising, w.input_falling);
        return SPEED_CLASS_0;
    }
    if (below(current, v[1]) && below(h.held[2], v[1])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x", v[1], w.output_rising,
                  w.output_falling);
        return SPEED_CLASS_1;
    }
    if (below(current, v[2]) && below(h.held[2], v[2])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x", v[2], w.output_rising,
                  w.output_falling);
        return SPEED_CLASS_2;
    }
    QTRACE_IF(Traced, ": veloc:%d up, p_dir:0x%x, n_dir:0x%x, orgin_p_dir:0x%x, orgin_n_dir:0x%x",
              v[2], w.output_rising, w.output_falling, w.input_rising, w.input_falling);
    return SPEED_CLASS_UP;
}

#endif
