// Corrections of the estimated value against the input's movement: hold the
// output when it would move against (or without) the input coordinate, meet
// the input halfway at a quick turn, follow small jitter exactly.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_CORRECTIONS_H
#define QUILLON_FILTER_CORRECTIONS_H

#include "arith/int32.h"
#include "filter/filter_state.h"
#include "filter/filter_window.h"
#include "log/log.h"

namespace {

// A turn is followed halfway only when the samples come this quickly (ms).
constexpr uint32_t TURN_CURRENT_LONGEST = 50;
constexpr uint32_t TURN_PREVIOUS_LONGEST = 20;
// Input steps up to this size (pixels) after a turn count as jitter.
constexpr int32_t JITTER_LARGEST = 2;

}  // namespace

// The value `v` after the corrections.
template <bool Traced>
EVENT_PATH_INLINE int32_t corrected(int32_t v, const filter_axis_history& h,
                                    const filter_window& w) {
    const int32_t input = w.input_value;
    const int32_t last_input = w.last_input;
    const int32_t last_output = w.last_output;
    const int32_t delta = wrap_sub(input, last_input);
    const bool input_turned = w.input_turned;

    if ((input < last_input && v >= last_output) || (input > last_input && v <= last_output) ||
        input == last_input) {
        QTRACE_IF(Traced, "fanxianjiaozheng, before event->value = %d", v);
        v = last_output;
    } else if (input_turned && w.current.length_ms <= TURN_CURRENT_LONGEST &&
               h.held[2].length_ms <= TURN_PREVIOUS_LONGEST && wrap_abs(delta) > JITTER_LARGEST) {
        // A zero length is held as 1, within both bounds as zero is.
        QTRACE_IF(Traced, "fanxianjiaozheng_guaiwan before event->value = %d", v);
        v = div_or_zero(wrap_add(last_output, input), 2);
    }

    if (input_turned && delta >= -JITTER_LARGEST && delta <= JITTER_LARGEST) {
        QTRACE_IF(Traced, "fanxianjiaozheng_doudongle, before event->value = %d", v);
        v = wrap_add(last_output, delta);
    }
    return v;
}

#endif
