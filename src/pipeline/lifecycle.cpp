#include "pipeline/lifecycle.h"

#include "filter/filter_state.h"
#include "log/log.h"
#include "log/messages.h"
#include "prediction/prediction_state.h"
#include "shared/event_gate.h"

namespace {

template <bool Traced>
void trace_event(const input_event* event) {
    QTRACE_IF(Traced, MSG_EVENT_HEADER, event->type, event->code, event->value,
              static_cast<long>(quillon_event_sec(*event)),
              static_cast<long>(quillon_event_usec(*event)));
}

// What every end of a gesture does: the event's trace, both stages off
// with their histories cleared, the prediction's window re-seeded.
template <bool Traced>
void end_gesture(const input_event* event) {
    trace_event<Traced>(event);
    filter_stop();
    prediction_stop();
    prediction_window_reset();
    gate_clear(GATE_GESTURE);
}

}  // namespace

template <bool Traced>
void touch_down_reset() {
    filter_start_filling();
    prediction_start_filling();
    gate_set(GATE_GESTURE);
    prediction_window_reset();
    prediction_stroke_reset();
    QTRACE_IF(Traced, MSG_TOUCH_DOWN);
}

template <bool Traced>
void touch_up_reset(const input_event* event) {
    end_gesture<Traced>(event);
    prediction_stroke_reset();
    QTRACE_IF(Traced, MSG_TOUCH_UP);
}

// Like a touch-up, but the prediction's limits and per-stroke values stay.
template <bool Traced>
void further_contact_reset(const input_event* event) {
    end_gesture<Traced>(event);
    QTRACE_IF(Traced, MSG_FURTHER_CONTACT);
}

template void touch_down_reset<false>();
template void touch_down_reset<true>();
template void touch_up_reset<false>(const input_event*);
template void touch_up_reset<true>(const input_event*);
template void further_contact_reset<false>(const input_event*);
template void further_contact_reset<true>(const input_event*);
