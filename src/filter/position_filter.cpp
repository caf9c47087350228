// The position filter of one coordinate event: fills the axis's four-slot
// history, then replaces each value by the previous output plus a weighted,
// speed-classed estimate, corrects it and slides the history.
#include "filter/position_filter.h"

#include "filter/filter_state.h"
#include "filter/filter_tables.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/event_codes.h"

namespace {

// Stores a sample of the filling phase in the slot its counter names; the
// event passes unchanged.
void fill_slot(int axis, const input_event& event) {
    const int32_t c = filter_count[axis];
    // The counter is below 4 while a slot of the axis is still empty.
    if (c < 0 || c >= HISTORY_SLOTS) {
        return;
    }
    filter_history[c].sample[axis].event = event;
    filter_history[c].sample[axis].valid = 1;
    filter_history[c].received[axis] = event;
    filter_count[axis] = c + 1;
}

template <bool Traced>
void trace_intervals(const filter_window& w) {
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        QTRACE_IF(Traced, ":orgin_d_d[%d]:%d, d_d[%d]:%d, t_t[%d]:%d", i, w.input_step[i], i,
               w.output_step[i], i, w.interval_ms[i]);
    }
}

// Drops the oldest slot of the axis and enters the sample at slot 3.
void shift_history(int axis, const input_event& emitted, const input_event& input) {
    for (int k = 0; k < HISTORY_SLOTS - 1; ++k) {
        filter_history[k].sample[axis].event = filter_history[k + 1].sample[axis].event;
        filter_history[k].received[axis] = filter_history[k + 1].received[axis];
    }
    filter_history[HISTORY_SLOTS - 1].sample[axis].event = emitted;
    filter_history[HISTORY_SLOTS - 1].received[axis] = input;
    filter_history[HISTORY_SLOTS - 1].sample[axis].valid = 1;
}

template <bool Traced>
void filter_sample(int axis, input_event* event, const input_event& input) {
    const history_slot& newest = filter_history[HISTORY_SLOTS - 1];
    filter_window w;
    w.input_value = input.value;
    w.last_output = newest.sample[axis].event.value;
    w.last_input = newest.received[axis].value;
    measure_intervals<Traced>(axis, input, &w);

    // One consistent view of the thresholds and weights for the whole sample.
    const filter_tables& tables = filter_tables_current();
    const speed_class cls = choose_speed_class<Traced>(w, tables);
    apply_estimate<Traced>(event, w, cls, tables);
    apply_corrections<Traced>(event, w);

    trace_intervals<Traced>(w);
    shift_history(axis, *event, input);
}

}  // namespace

template <bool Traced>
void touch_position_filter(input_event* event) {
    int axis;
    if (!axis_of_code(event->code, &axis)) {
        return;
    }
    trace_event_at<Traced>("before", axis, *event);
    // The event as it reaches the filter, after the prediction.
    const input_event input = *event;

    const uint32_t f_flag = history_fill_flags(filter_history, axis);
    QTRACE_IF(Traced, ": f_flag:0x%x", f_flag);
    if (f_flag != HISTORY_FULL) {
        fill_slot(axis, input);
    } else {
        filter_sample<Traced>(axis, event, input);
    }
    trace_event_at<Traced>("after", axis, *event);
}

template void touch_position_filter<false>(input_event*);
template void touch_position_filter<true>(input_event*);
