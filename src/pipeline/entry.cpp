// The library's entry point: gate, touch lifecycle, prediction, position
// filter and output trace, in this order, for every raw event.
#include "filter/filter_state.h"
#include "filter/position_filter.h"
#include "log/log.h"
#include "pipeline/lifecycle.h"
#include "pipeline/startup.h"
#include "prediction/prediction_state.h"
#include "shared/event_codes.h"

namespace {

// Passes the event on only once the start-up has succeeded; the start-up
// runs on the very first call and is never retried.
bool gate_passes() {
    if (startup_attempted != 1) {
        if (load_device_params()) {
            return true;
        }
        QTRACE(" not  touch filter");
        return false;
    }
    if (device_enabled == 1) {
        return true;
    }
    QTRACE(":filter is disable or not support:%d", device_enabled);
    QTRACE(" not  touch filter");
    return false;
}

void follow_lifecycle(const input_event* event) {
    if (event->type == EV_KEY) {
        if (event->code == BTN_TOUCH) {
            if (event->value == 1) {
                touch_down_reset();
            } else if (event->value == 0) {
                touch_up_reset(event);
            }
        } else if (event->code == ABS_MT_TRACKING_ID && event->value > 0) {
            // A key event with the tracking-id code (57) ends the gesture
            // like a touch-up.
            touch_up_reset(event);
        }
    }
    if (event->type == EV_ABS && event->code == ABS_MT_TRACKING_ID && event->value > 0) {
        further_contact_reset(event);
    }
}

// The event as it leaves the library, for X and Y codes whatever the type.
void trace_output(const input_event* event) {
    int axis;
    if (axis_of_code(event->code, &axis)) {
        trace_event_at(" output", axis, *event);
    }
}

}  // namespace

void touch_driver_event_filter(input_event* event) {
    if (!gate_passes()) {
        return;
    }
    follow_lifecycle(event);
    if (predict_count[AXIS_X] >= 0 && predict_count[AXIS_Y] >= 0 &&
        zephyr_enable.load(std::memory_order_relaxed) != 0) {
        touch_pointer_prediction(event, &predict_count[0], &predict_count[1]);
    }
    if (filter_count[AXIS_X] >= 0 && filter_count[AXIS_Y] >= 0) {
        touch_position_filter(event);
    }
    trace_output(event);
}
