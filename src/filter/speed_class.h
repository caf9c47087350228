// Speed classes: the integer speeds of the intervals in cm/s against the
// thresholds of the classes, compared without dividing.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_SPEED_CLASS_H
#define QUILLON_FILTER_SPEED_CLASS_H

#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/inline.h"

namespace {

// Whether the speed of interval i, (speed dividend) / (length) in unsigned
// 32-bit division with a zero length giving 0, is below the threshold,
// compared unsigned. For a length t above 0 and whole numbers q and v,
// floor(q / t) < v holds exactly when q < v * t, which the 64-bit product
// forms without rounding or wrapping (both factors are below 2^32): no
// division is needed. A zero length gives the speed 0, below every
// threshold but 0.
bool below(const filter_measures& m, int i, int32_t threshold) {
    const uint32_t v = static_cast<uint32_t>(threshold);
    const uint32_t t = static_cast<uint32_t>(m.interval_ms[i]);
    if (t == 0) {
        return v != 0;
    }
    return static_cast<uint64_t>(m.speed_dividend[i]) < static_cast<uint64_t>(v) * t;
}

}  // namespace

// The class of the current movement, with its trace. Class 0 looks at
// interval 1 besides the current one, classes 1 and 2 at interval 2.
template <bool Traced>
EVENT_PATH_INLINE speed_class choose_speed_class(const filter_window& w,
                                                 const filter_tables& tables) {
    const int32_t* v = tables.velocity;
    const filter_measures& m = *w.m;
    if (below(m, 3, v[0]) && below(m, 1, v[0])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x, orgin_p_dir:0x%x, orgin_n_dir:0x%x",
                  v[0], w.output_rising, w.output_falling, w.input_rising, w.input_falling);
        return SPEED_CLASS_0;
    }
    if (below(m, 3, v[1]) && below(m, 2, v[1])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x", v[1], w.output_rising,
                  w.output_falling);
        return SPEED_CLASS_1;
    }
    if (below(m, 3, v[2]) && below(m, 2, v[2])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x", v[2], w.output_rising,
                  w.output_falling);
        return SPEED_CLASS_2;
    }
    QTRACE_IF(Traced, ": veloc:%d up, p_dir:0x%x, n_dir:0x%x, orgin_p_dir:0x%x, orgin_n_dir:0x%x",
              v[2], w.output_rising, w.output_falling, w.input_rising, w.input_falling);
    return SPEED_CLASS_UP;
}

#endif
