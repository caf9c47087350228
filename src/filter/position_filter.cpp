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
#include "shared/event_codes.h"
#include "shared/inline.h"

namespace {

// Stores a sample of the filling phase in the slot its counter names; the
// event passes unchanged. From the second slot on, the interval from the
// slot before is measured: filling runs from slot 0 up, so the newest
// sample is that of the slot before. While filling, each sample is emitted
// as it came in.
void fill_slot(filter_axis_history& h, int32_t* counter, const input_event& event) {
    const int32_t c = *counter;
    // The counter is below 4 while a slot of the axis is still empty.
    if (c < 0 || c >= HISTORY_SLOTS) {
        return;
    }
    if (c > 0) {
        measure_interval(h, c - 1, event);
    }
    enter_newest(h, event, event.value);
    h.filled |= 1u << c;
    *counter = c + 1;
}

template <bool Traced>
void trace_intervals(const filter_window& w) {
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        QTRACE_IF(Traced, ":orgin_d_d[%d]:%d, d_d[%d]:%d, t_t[%d]:%d", i, w.m->input_step[i], i,
                  w.m->output_step[i], i, w.m->interval_ms[i]);
    }
}

template <bool Traced>
EVENT_PATH_INLINE void filter_sample_of(filter_axis_history& h, input_event* event,
                                        const input_event& input) {
    measure_interval(h, FILTER_INTERVALS - 1, input);
    filter_window w;
    w.input_value = input.value;
    w.last_output = h.output;
    w.last_input = h.input;
    measure_intervals<Traced>(h, &w);

    // One consistent view of the thresholds and weights for the whole sample.
    const filter_tables& tables = filter_tables_current();
    const speed_class cls = choose_speed_class<Traced>(w, tables);
    apply_estimate<Traced>(event, w, cls, tables);
    apply_corrections<Traced>(event, w);

    trace_intervals<Traced>(w);
    // The current interval moves on as interval 2, with the displacement of
    // the value the filter emitted; the sample becomes the newest.
    h.measures.output_step[FILTER_INTERVALS - 1] = wrap_sub(event->value, h.output);
    slide_measures(h.measures);
    enter_newest(h, input, event->value);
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
