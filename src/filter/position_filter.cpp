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
#include "log/messages.h"
#include "shared/event_codes.h"

namespace {

// Stores a sample of the filling phase in the slot its counter names; the
// event passes unchanged. From the second slot on, the interval from the
// slot before is measured: filling runs from slot 0 up, so the newest
// sample is that of the slot before. While filling, each sample is emitted
// as it came in.
__attribute__((noinline)) void fill_slot(filter_axis_history& h, int32_t* counter,
                                         const input_event& event) {
    const int32_t c = *counter;
    // The counter is below 4 while a slot of the axis is still empty.
    if (c < 0 || c >= HISTORY_SLOTS) {
        return;
    }
    const int32_t sec = quillon_event_sec(event);
    const int32_t usec = quillon_event_usec(event);
    if (c > 0) {
        const int i = c - 1;
        const measured_interval m = measure_from_newest(h, sec, usec, event.value);
        h.held[i] = m.held;
        h.input_rate[i] = m.input_rate;
        const int shift = filter_mark_shift(i);
        const uint32_t interval_bits =
            (FILTER_MARK_RATE_MODE | FILTER_MARK_RISES | FILTER_MARK_FALLS) << shift;
        h.marks = (h.marks & ~interval_bits) | (m.marks << shift);
    }
    h.sec = sec;
    h.usec = usec;
    h.output = event.value;
    h.input = event.value;
    h.filled |= 1u << c;
    *counter = c + 1;
}

// Filters a sample of a full history: `event` takes the new value.
template <bool Traced>
EVENT_PATH_INLINE void filter_sample_of(filter_axis_history& h, input_event* event, int32_t sec,
                                        int32_t usec, int32_t input, const filter_tables& tables) {
    filter_window w;
    w.input_value = input;
    w.last_output = h.output;
    w.last_input = h.input;
    fill_window<Traced>(h, measure_from_newest(h, sec, usec, input), &w);
    // Nothing reads the newest sample's time stamp but the measure of the
    // next interval: it is entered now, which frees its registers.
    h.sec = sec;
    h.usec = usec;

    const speed_class cls = choose_speed_class<Traced>(h, w, tables);
    const int32_t output = corrected<Traced>(estimated_value<Traced>(h, w, cls, tables), h, w);
    event->value = output;

    trace_intervals<Traced>(h, w);
    slide_history(h, w, input, output);
}

// A sample that finds the tables changed: the copy is refreshed first. Out
// of line, so that the usual sample makes no call.
template <bool Traced>
__attribute__((noinline)) void filter_sample_after_change(filter_axis_history& h,
                                                          input_event* event) {
    const filter_tables& tables = filter_tables_refresh();
    filter_sample_of<Traced>(h, event, quillon_event_sec(*event), quillon_event_usec(*event),
                             event->value, tables);
}

}  // namespace

template <bool Traced>
void filter_coordinate(int axis, filter_axis_history& h, input_event* event) {
    trace_event_at<Traced>(MSG_STAGE_FILTER_BEFORE, axis, *event);
    const uint32_t f_flag = h.filled;
    QTRACE_IF(Traced, ": f_flag:0x%x", f_flag);
    if (f_flag != HISTORY_FULL) {
        fill_slot(h, &filter_count[axis], *event);
    } else if (!Traced || filter_tables_copy_is_current()) {
        // The event as it reaches the filter, after the prediction; one
        // consistent view of the thresholds and weights for the whole sample.
        // The untraced copy runs only on an event the gate found with no
        // change of the tables pending (filter_tables_follow_change).
        filter_sample_of<Traced>(h, event, quillon_event_sec(*event), quillon_event_usec(*event),
                                 event->value, filter_tables_copy);
    } else {
        filter_sample_after_change<Traced>(h, event);
    }
    trace_event_at<Traced>(MSG_STAGE_FILTER_AFTER, axis, *event);
}

template void filter_coordinate<false>(int, filter_axis_history&, input_event*);
template void filter_coordinate<true>(int, filter_axis_history&, input_event*);
