#include "pipeline/lifecycle.h"

#include <cstring>

#include "log/log.h"
#include "state/state.h"

namespace {

// What every reset writes: the prediction's window state and the
// moving averages, for both axes.
void reset_window_state() {
    for (int axis = 0; axis < 2; ++axis) {
        speed_diff_ema[axis].started = 0;
        predict_speed_ema[axis].started = 0;
        displacement_ema[axis].started = 0;
        window[axis] = 0;
        window_size[axis] = 3;
        window_counter[axis] = 0;
        start[axis] = 1;
        init_speed_window[axis] = 0.0f;
        speed_diff[axis] = 0.0f;
        pspeed_diff[axis] = 0.0f;
    }
}

// The per-stroke limits that touch-down and touch-up set afresh.
void reset_stroke_limits() {
    set_prediction_limits(touch_pixel_density);
    for (int axis = 0; axis < 2; ++axis) {
        adj_max_d_flag[axis] = 0;
        aaaaa[axis] = 0.0f;
    }
}

void set_counters(int32_t value) {
    for (int axis = 0; axis < 2; ++axis) {
        predict_count[axis] = value;
        filter_count[axis] = value;
    }
}

void clear_histories() {
    std::memset(filter_history, 0, sizeof filter_history);
    std::memset(predict_history, 0, sizeof predict_history);
}

void trace_event(const input_event* event) {
    QTRACE(":type:%d, code:%d, value:%d, time:%ld.%ld", event->type, event->code, event->value,
           static_cast<long>(event->tv_sec), static_cast<long>(event->tv_usec));
}

}  // namespace

void touch_down_reset() {
    set_counters(0);
    reset_window_state();
    reset_stroke_limits();
    QTRACE(" Down");
}

void touch_up_reset(const input_event* event) {
    trace_event(event);
    set_counters(-1);
    reset_window_state();
    reset_stroke_limits();
    clear_histories();
    QTRACE(" Up");
}

void further_contact_reset(const input_event* event) {
    trace_event(event);
    set_counters(-1);
    reset_window_state();
    clear_histories();
    QTRACE(" multi-touch disable filter");
}
