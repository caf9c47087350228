// Corrections of the estimated value against the raw movement: hold the
// output when it would move against (or without) the raw coordinate, meet
// the raw value halfway at a quick turn, follow small jitter exactly.
#include "arith/int32.h"
#include "filter/filter_window.h"
#include "log/log.h"

namespace {

// A turn is followed halfway only when the samples come this quickly (ms).
constexpr uint32_t TURN_CURRENT_LONGEST = 50;
constexpr uint32_t TURN_PREVIOUS_LONGEST = 20;
// Raw steps up to this size (pixels) after a turn count as jitter.
constexpr int32_t JITTER_LARGEST = 2;

}  // namespace

void apply_corrections(input_event* event, const filter_window& w) {
    const int32_t raw = w.raw_value;
    const int32_t last_raw = w.last_raw;
    const int32_t last_output = w.last_output;
    const int32_t delta = wrap_sub(raw, last_raw);
    // Among the four raw displacements at least one rises and one falls.
    const bool raw_turned = w.orgin_p_dir != 0 && w.orgin_n_dir != 0;
    int32_t v = event->value;

    if ((raw < last_raw && v >= last_output) || (raw > last_raw && v <= last_output) ||
        raw == last_raw) {
        QTRACE("fanxianjiaozheng, before event->value = %d", v);
        v = last_output;
        event->value = v;
    } else if (raw_turned && static_cast<uint32_t>(w.t_t[3]) <= TURN_CURRENT_LONGEST &&
               static_cast<uint32_t>(w.t_t[2]) <= TURN_PREVIOUS_LONGEST &&
               wrap_abs(delta) > JITTER_LARGEST) {
        QTRACE("fanxianjiaozheng_guaiwan before event->value = %d", v);
        v = div_or_zero(wrap_add(last_output, raw), 2);
        event->value = v;
    }

    if (raw_turned && delta >= -JITTER_LARGEST && delta <= JITTER_LARGEST) {
        QTRACE("fanxianjiaozheng_doudongle, before event->value = %d", v);
        v = wrap_add(last_output, delta);
        event->value = v;
    }
}
