// Speed classes: the integer speed of an interval in cm/s against the
// thresholds of the classes.
#include "arith/int32.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/density.h"

namespace {

// (|input displacement| * 1000 / density) / length: pixels per millisecond
// turned into cm/s. A zero density or length gives 0.
uint32_t interval_speed(const filter_window& w, int i) {
    const int32_t scaled = wrap_mul(wrap_abs(w.input_step[i]), 1000);
    const int32_t per_density = div_or_zero(scaled, touch_pixel_density);
    return udiv_or_zero(static_cast<uint32_t>(per_density),
                        static_cast<uint32_t>(w.interval_ms[i]));
}

bool below(uint32_t speed, int32_t threshold) {
    return speed < static_cast<uint32_t>(threshold);
}

}  // namespace

template <bool Traced>
speed_class choose_speed_class(const filter_window& w, const filter_tables& tables) {
    const int32_t* v = tables.velocity;
    // Each interval's speed is measured only when its class is tried.
    const uint32_t current = interval_speed(w, 3);
    if (below(current, v[0]) && below(interval_speed(w, 1), v[0])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x, orgin_p_dir:0x%x, orgin_n_dir:0x%x", v[0],
               w.output_rising, w.output_falling, w.input_rising, w.input_falling);
        return SPEED_CLASS_0;
    }
    const uint32_t previous = interval_speed(w, 2);
    if (below(current, v[1]) && below(previous, v[1])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x", v[1], w.output_rising, w.output_falling);
        return SPEED_CLASS_1;
    }
    if (below(current, v[2]) && below(previous, v[2])) {
        QTRACE_IF(Traced, ": veloc:%d, p_dir:0x%x, n_dir:0x%x", v[2], w.output_rising, w.output_falling);
        return SPEED_CLASS_2;
    }
    QTRACE_IF(Traced, ": veloc:%d up, p_dir:0x%x, n_dir:0x%x, orgin_p_dir:0x%x, orgin_n_dir:0x%x", v[2],
           w.output_rising, w.output_falling, w.input_rising, w.input_falling);
    return SPEED_CLASS_UP;
}

template speed_class choose_speed_class<false>(const filter_window&, const filter_tables&);
template speed_class choose_speed_class<true>(const filter_window&, const filter_tables&);
