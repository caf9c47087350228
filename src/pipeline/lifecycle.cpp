#include "pipeline/lifecycle.h"

#include "filter/filter_state.h"
#include "log/log.h"
#include "prediction/prediction_state.h"

namespace {

void trace_event(const input_event* event) {
    QTRACE(":type:%d, code:%d, value:%d, time:%ld.%ld", event->type, event->code, event->value,
           static_cast<long>(quillon_event_sec(*event)),
           static_cast<long>(quillon_event_usec(*event)));
}

}  // namespace

void touch_down_reset() {
    filter_start_filling();
    prediction_start_filling();
    prediction_window_reset();
    prediction_stroke_reset();
    QTRACE(" Down");
}

void touch_up_reset(const input_event* event) {
    trace_event(event);
    filter_stop();
    prediction_stop();
    prediction_window_reset();
    prediction_stroke_reset();
    QTRACE(" Up");
}

void further_contact_reset(const input_event* event) {
    trace_event(event);
    filter_stop();
    prediction_stop();
    prediction_window_reset();
    QTRACE(" multi-touch disable filter");
}
