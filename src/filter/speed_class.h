// Speed classes: the integer speeds of the intervals in cm/s against the
// thresholds of the classes.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_SPEED_CLASS_H
#define QUILLON_FILTER_SPEED_CLASS_H

#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/inline.h"

namespace {

bool below(uint32_t speed, int32_t threshold) {
    return speed < static_cast<uint32_t>(threshold);
}

}  // namespace

// The class of the current movement, with its trace. Class 0 looks at
// interval 1 besides the current one, classes 1 and 2 at interval 2.
template <bool Traced>
EVENT_PATH_INLINE speed_class choose_speed_class(const filter_window& w,
                                                 const filter_tables& tables) {
    const int32_t* v = tables.velocity;
    const uint32_t current = w.m->speed[3];
    if (below(current, v[0]) && below(w.m->speed[1], v[0])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x, orgin_p_dir:0x%x, orgin_n_dir:0x%x",
                  v[0], w.output_rising, w.output_falling, w.input_rising, w.input_falling);
        return SPEED_CLASS_0;
    }
    const uint32_t previous = w.m->speed[2];
    if (below(current, v[1]) && below(previous, v[1])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x", v[1], w.output_rising,
                  w.output_falling);
        return SPEED_CLASS_1;
    }
    if (below(current, v[2]) && below(previous, v[2])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x", v[2], w.output_rising,
                  w.output_falling);
        return SPEED_CLASS_2;
    }
    QTRACE_IF(Traced, ": veloc:%d up, p_dir:0x%x, n_dir:0x%x, orgin_p_dir:0x%x, orgin_n_dir:0x%x",
              v[2], w.output_rising, w.output_falling, w.input_rising, w.input_falling);
    return SPEED_CLASS_UP;
}

#endif
