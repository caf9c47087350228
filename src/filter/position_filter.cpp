// The position filter of one coordinate event: fills the axis's four-slot
// history, then replaces each value by the previous output plus a weighted,
// speed-classed estimate, corrects it and slides the history.
#include "filter/position_filter.h"

#include "filter/corrections.h"
#include "filter/estimate.h"
#include "filter/filter_state.h"
#include "filter/filter_tables.h"
#include "filter/filter_window.h"
#include "filter/intervals.h"
#include "filter/speed_class.h"
#include "log/log.h"
#include "shared/inline.h"
#include "shared/event_codes.h"

namespace {

// Stores a sample of the filling phase in the slot its counter names; the
// event passes unchanged. From the second slot on, the interval from the
// slot before is measured: filling runs from slot 0 up, so that slot holds
// the previous sample of this filling.
void fill_slot(filter_axis_history& h, int32_t* counter, const input_event& event) {
    const int32_t c = *counter;
    // The counter is below 4 while a slot of the axis is still empty.
    if (c < 0 || c >= HISTORY_SLOTS) {
        return;
    }
    filter_sample s{event.tv_sec, event.tv_usec, event.value, event.value, 0, 0, 0, 0, 0.0};
    if (c > 0) {
        s = measured_sample(history_slot_at(h, static_cast<uint32_t>(c - 1)), event);
    }
    history_fill(h, static_cast<uint32_t>(c), s);
    *counter = c + 1;
}

template <bool Traced>
void trace_intervals(const filter_window& w) {
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        QTRACE_IF(Traced, ":orgin_d_d[%d]:%d, d_d[%d]:%d, t_t[%d]:%d", i, w.input_step[i], i,
                  w.output_step[i], i, w.interval_ms[i]);
    }
}

template <bool Traced>
EVENT_PATH_INLINE void filter_sample_of(filter_axis_history& h, input_event* event, const input_event& input) {
    const filter_sample& newest = history_slot_at(h, HISTORY_SLOTS - 1);
    filter_sample current = measured_sample(newest, input);
    filter_window w;
    w.input_value = input.value;
    w.last_output = newest.output;
    w.last_input = newest.input;
    measure_intervals<Traced>(h, current, &w);

    // One consistent view of the thresholds and weights for the whole sample.
    const filter_tables& tables = filter_tables_current();
    const speed_class cls = choose_speed_class<Traced>(w, tables);
    apply_estimate<Traced>(event, w, cls, tables);
    apply_corrections<Traced>(event, w);

    trace_intervals<Traced>(w);
    // The oldest sample leaves; this one enters as the newest, with the
    // value the filter emitted.
    current.output = event->value;
    history_push(h, current);
}

}  // namespace

template <bool Traced>
void filter_coordinate(int axis, input_event* event) {
    trace_event_at<Traced>("before", axis, *event);
    // The event as it reaches the filter, after the prediction.
    const input_event input = *event;

    filter_axis_history& h = filter_history[axis];
    const uint32_t f_flag = h.filled;
    QTRACE_IF(Traced, ": f_flag:0x%x", f_flag);
    if (f_flag != HISTORY_FULL) {
        fill_slot(h, &filter_count[axis], input);
    } else {
        filter_sample_of<Traced>(h, event, input);
    }
    trace_event_at<Traced>("after", axis, *event);
}

template void filter_coordinate<false>(int, input_event*);
template void filter_coordinate<true>(int, input_event*);
