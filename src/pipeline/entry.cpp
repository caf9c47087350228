// The library's entry point: gate, touch lifecycle, prediction, position
// filter and output trace, in this order, for every raw event.
#include "filter/filter_state.h"
#include "filter/filter_tables.h"
#include "filter/position_filter.h"
#include "log/log.h"
#include "log/messages.h"
#include "pipeline/lifecycle.h"
#include "pipeline/startup.h"
#include "prediction/density_limits.h"
#include "prediction/predict_sample.h"
#include "prediction/prediction.h"
#include "prediction/prediction_state.h"
#include "shared/density.h"
#include "shared/event_codes.h"
#include "shared/event_gate.h"

namespace {

// The start-up, on the first call (it is never retried): whether it
// succeeded.
bool first_call_starts_up() {
    const bool started = load_device_params();
    // The start-up sets the device's pixel density, which nothing on the
    // event path changes after it.
    refresh_density_limits(touch_pixel_density);
    if (started) {
        return true;
    }
    QTRACE(MSG_PASSING_THROUGH);
    return false;
}

// After a failed start-up every event is turned away with its two traces.
void turn_away() {
    if (trace_on()) {
        QTRACE_IF(true, MSG_TURNED_AWAY, device_enabled);
        QTRACE_IF(true, MSG_PASSING_THROUGH);
    }
}

template <bool Traced>
void follow_lifecycle(const input_event* event) {
    if (event->type == EV_KEY) {
        if (event->code == BTN_TOUCH) {
            if (event->value == 1) {
                touch_down_reset<Traced>();
            } else if (event->value == 0) {
                touch_up_reset<Traced>(event);
            }
        } else if (event->code == ABS_MT_TRACKING_ID && event->value > 0) {
            // A key event with the tracking-id code (57) ends the gesture
            // like a touch-up.
            touch_up_reset<Traced>(event);
        }
    }
    if (event->type == EV_ABS && event->code == ABS_MT_TRACKING_ID && event->value > 0) {
        further_contact_reset<Traced>(event);
    }
}

// follow_lifecycle untraced, each reset the last step (a key event is not
// the absolute tracking-id event the further contact takes).
void follow_lifecycle_untraced(const input_event* event) {
    if (event->type == EV_SYN) {
        return;
    }
    if (event->type == EV_KEY) {
        if (event->code == BTN_TOUCH) {
            if (event->value == 1) {
                touch_down_reset<false>();
            } else if (event->value == 0) {
                touch_up_reset<false>(event);
            }
        } else if (event->code == ABS_MT_TRACKING_ID && event->value > 0) {
            touch_up_reset<false>(event);
        }
        return;
    }
    if (event->type == EV_ABS && event->code == ABS_MT_TRACKING_ID && event->value > 0) {
        further_contact_reset<false>(event);
    }
}

// The event as it leaves the library, for X and Y codes whatever the type.
void trace_output(const input_event* event) {
    int axis;
    if (axis_of_code(event->code, &axis)) {
        trace_event_at<true>(MSG_STAGE_OUTPUT, axis, *event);
    }
}

// Both counters of a pair are 0 or more: neither sign bit is set.
bool both_counting(const int32_t count[AXES]) {
    return (count[AXIS_X] | count[AXIS_Y]) >= 0;
}

// The first samples of a stroke, untraced: the fill of the prediction's
// history and the first predicted sample, then the filter. A finger is
// down (GATE_GESTURE), so the filter's counters are 0 or more.
template <int Axis>
__attribute__((noinline)) void predict_first_and_filter_untraced(input_event* event) {
    predict_axis<false>(Axis, event, &predict_count[Axis]);
    filter_coordinate<false>(Axis, filter_history[Axis], event);
}

// A sample with carried speeds of a program that holds copies of its own
// of the exported variables, untraced: the prediction, then the filter.
template <int Axis>
__attribute__((noinline)) void predict_by_symbol_and_filter_untraced(input_event* event) {
    predict_carried(state_in_register(), vars_by_symbol(), Axis, event);
    filter_coordinate<false>(Axis, filter_history[Axis], event);
}

// A coordinate event of a finger the prediction follows, untraced: the
// prediction inlined with the axis a constant, then the filter, with no
// call but the filter's last one, so that the path needs no registers
// saved. density_limits follow the density from the start-up on.
template <int Axis>
__attribute__((noinline)) void predict_and_filter_untraced(input_event* event) {
    const uint32_t carried = carried_speeds(Axis);
    if (carried == CARRIED_IN_STATE) {
        // The commonest case, told by one test.
        event_path_state& state = state_in_register();
        predict_carried(state, vars_in(state), Axis, event);
    } else if (carried == 0) {
        predict_first_and_filter_untraced<Axis>(event);
        return;
    } else {
        predict_by_symbol_and_filter_untraced<Axis>(event);
        return;
    }
    filter_coordinate<false>(Axis, filter_history[Axis], event);
}

template <bool Traced>
void handle_event(input_event* event) {
    follow_lifecycle<Traced>(event);
    if (both_counting(predict_count) && (gate_word() & GATE_PREDICT) != 0) {
        predict_event<Traced>(event, &predict_count[0], &predict_count[1]);
    }
    if (both_counting(filter_count)) {
        touch_position_filter<Traced>(event);
    }
    if (Traced) {
        trace_output(event);
    }
}

// The untraced path, with the gate word read at the entry. The lifecycle
// acts on the touch and tracking-id codes only, the prediction and the
// filter on the coordinate codes only, so each event takes one of the two;
// whether a finger is down is tested first, as without one the path then
// never depends on the order of the codes.
EVENT_PATH_INLINE void handle_event_untraced(input_event* event, uint32_t gate) {
    if ((gate & GATE_GESTURE) != 0) {
        const uint16_t code = event->code;
        if (code == ABS_MT_POSITION_X) {
            if ((gate & GATE_PREDICT) != 0) {
                predict_and_filter_untraced<AXIS_X>(event);
            } else {
                filter_coordinate<false>(AXIS_X, filter_history[AXIS_X], event);
            }
            return;
        }
        if (code == ABS_MT_POSITION_Y) {
            if ((gate & GATE_PREDICT) != 0) {
                predict_and_filter_untraced<AXIS_Y>(event);
            } else {
                filter_coordinate<false>(AXIS_Y, filter_history[AXIS_Y], event);
            }
            return;
        }
    }
    follow_lifecycle_untraced(event);
}

// An event the gate passed: the traced copy when the traces are on (the
// gate word is read afresh), out of line, so that the untraced path needs
// no registers of its own across a call.
__attribute__((noinline)) void pass_on(input_event* event) {
    const uint32_t gate = gate_word();
    if ((gate & GATE_TRACE) != 0) {
        handle_event<true>(event);
    } else {
        handle_event_untraced(event, gate);
    }
}

// An event the gate holds back from the untraced path (GATE_HELD): after a
// change of the filter's tables the filter's copy is taken afresh; the
// first call runs the start-up (it is never retried) and passes the event
// on only when it succeeds; after a failed start-up every event is turned
// away, with its two traces when they are on; otherwise the traces are on.
__attribute__((noinline)) void held_back(input_event* event, uint32_t gate) {
    if ((gate & GATE_TABLES_CHANGED) != 0) {
        // The filter's tables were replaced: a fresh copy first.
        filter_tables_follow_change();
        gate = gate_word();
        if ((gate & GATE_HELD) == 0) {
            handle_event_untraced(event, gate);
            return;
        }
    }
    if ((gate & GATE_UNSTARTED) != 0) {
        // The start-up installs the device's tables (GATE_TABLES_CHANGED):
        // the event is dispatched again.
        if (first_call_starts_up()) {
            held_back(event, gate_word());
        }
        return;
    }
    if ((gate & GATE_PASSIVE) != 0) {
        turn_away();
        return;
    }
    pass_on(event);
}

}  // namespace

// The gate word is read once per event (see shared/event_gate.h); a switch
// flipped by another thread during an event takes effect from the next.
void touch_driver_event_filter(input_event* event) {
    const uint32_t gate = gate_word();
    if (gate < GATE_TRACE) {
        // No bit of GATE_HELD: the untraced path, the commonest case (a
        // coordinate of a finger the prediction follows) first.
        if (gate == (GATE_GESTURE | GATE_PREDICT)) {
            const uint16_t code = event->code;
            if (code == ABS_MT_POSITION_X) {
                predict_and_filter_untraced<AXIS_X>(event);
                return;
            }
            if (code == ABS_MT_POSITION_Y) {
                predict_and_filter_untraced<AXIS_Y>(event);
                return;
            }
            follow_lifecycle_untraced(event);
            return;
        }
        handle_event_untraced(event, gate);
        return;
    }
    if (gate == GATE_PASSIVE) {
        // Passive, traces off: nothing to do.
        return;
    }
    held_back(event, gate);
}
