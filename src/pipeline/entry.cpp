// The library's entry point: gate, touch lifecycle, prediction, position
// filter and output trace, in this order, for every raw event.
#include "filter/position_filter.h"
#include "log/log.h"
#include "pipeline/lifecycle.h"
#include "pipeline/startup.h"
#include "state/state.h"

namespace {

// Passes the event on only once the start-up has succeeded; the start-up
// runs on the very first call and is never retried.
bool gate_passes() {
    if (filter_initialized != 1) {
        if (load_device_params()) {
            return true;
        }
        QTRACE(" not  touch filter");
        return false;
    }
    if (filter_support == 1) {
        return true;
    }
    QTRACE(":filter is disable or not support:%d", filter_support);
    QTRACE(" not  touch filter");
    return false;
}

void follow_lifecycle(const input_event* event) {
    if (event->type == EVENT_TYPE_KEY) {
        if (event->code == CODE_BTN_TOUCH) {
            if (event->value == 1) {
                touch_down_reset();
            } else if (event->value == 0) {
                touch_up_reset(event);
            }
        } else if (event->code == CODE_TRACKING_ID && event->value > 0) {
            // A key event with code 57 ends the gesture like a touch-up.
            touch_up_reset(event);
        }
    }
    if (event->type == EVENT_TYPE_ABS && event->code == CODE_TRACKING_ID && event->value > 0) {
        further_contact_reset(event);
    }
}

// The event as it leaves the library, for X and Y codes whatever the type.
void trace_output(const input_event* event) {
    int axis;
    if (event->code == CODE_POSITION_X) {
        axis = AXIS_X;
    } else if (event->code == CODE_POSITION_Y) {
        axis = AXIS_Y;
    } else {
        return;
    }
    QTRACE("-%c: output:type:%d, code:%d, value:%d, time:%ld.%06ld", axis_letter(axis),
           event->type, event->code, event->value, static_cast<long>(event->tv_sec),
           static_cast<long>(event->tv_usec));
}

}  // namespace

void touch_driver_event_filter(input_event* event) {
    if (!gate_passes()) {
        return;
    }
    follow_lifecycle(event);
    if (predict_count[0] >= 0 && predict_count[1] >= 0 &&
        zephyr_enable.load(std::memory_order_relaxed) != 0) {
        touch_pointer_prediction(event, &predict_count[0], &predict_count[1]);
    }
    if (filter_count[0] >= 0 && filter_count[1] >= 0) {
        touch_position_filter(event);
    }
    trace_output(event);
}
