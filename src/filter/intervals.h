// The four intervals of a filtered sample: lengths, displacements, input
// rates, interval speeds, direction masks and the choice between rate and
// displacement mode. The three intervals between held samples were measured
// when their later sample came in; only the current one is measured here.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_INTERVALS_H
#define QUILLON_FILTER_INTERVALS_H

#include <cstring>

#include "arith/int32.h"
#include "filter/filter_state.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/density.h"
#include "shared/inline.h"

namespace {

// Rate mode needs every interval within these bounds, in milliseconds.
constexpr uint32_t RATE_MODE_SHORTEST = 7;
constexpr uint32_t RATE_MODE_LONGEST = 30;

bool allows_rate_mode(int32_t interval_ms) {
    const uint32_t length = static_cast<uint32_t>(interval_ms);
    return length >= RATE_MODE_SHORTEST && length <= RATE_MODE_LONGEST;
}

// Whole milliseconds from `earlier` to `later`; the sub-millisecond rest is
// dropped.
int32_t whole_ms_between(int32_t earlier_sec, int32_t earlier_usec, const input_event& later) {
    int32_t dsec = wrap_sub(quillon_event_sec(later), earlier_sec);
    int32_t dusec = wrap_sub(quillon_event_usec(later), earlier_usec);
    if (dusec < 0) {
        dsec = wrap_sub(dsec, 1);
        dusec = wrap_add(dusec, 1000000);
    }
    return wrap_add(wrap_mul(dsec, 1000), dusec / 1000);
}

// |input displacement| * 1000 / density, the dividend of the interval
// speed in cm/s (see speed_class.h). A zero density gives 0.
uint32_t speed_dividend(int32_t input_step) {
    const int32_t scaled = wrap_mul(wrap_abs(input_step), 1000);
    return static_cast<uint32_t>(div_or_zero(scaled, touch_pixel_density));
}

// Measures interval i of `h`, from its newest sample to `incoming`.
EVENT_PATH_INLINE void measure_interval(filter_axis_history& h, int i,
                                        const input_event& incoming) {
    filter_measures& m = h.measures;
    const int32_t length = whole_ms_between(h.sec, h.usec, incoming);
    const int32_t input_step = wrap_sub(incoming.value, h.input);
    const bool rate_mode = allows_rate_mode(length);
    m.interval_ms[i] = length;
    m.input_step[i] = input_step;
    m.output_step[i] = wrap_sub(incoming.value, h.output);
    m.speed_dividend[i] = speed_dividend(input_step);
    m.marks[i] = (rate_mode ? FILTER_INTERVAL_RATE_MODE : 0u) |
                 (input_step > 0 ? FILTER_INTERVAL_RISES : 0u) |
                 (input_step < 0 ? FILTER_INTERVAL_FALLS : 0u);
    // Only read in rate mode, where no interval is zero.
    m.input_rate[i] = rate_mode ? static_cast<double>(input_step) /
                                      static_cast<double>(static_cast<uint32_t>(length))
                                : 0.0;
}

// `event` becomes the newest sample of `h`.
EVENT_PATH_INLINE void enter_newest(filter_axis_history& h, const input_event& event,
                                    int32_t output) {
    h.sec = quillon_event_sec(event);
    h.usec = quillon_event_usec(event);
    h.output = output;
    h.input = event.value;
}

// The measures slide one interval down: interval 0 leaves, the current one
// becomes interval 2.
EVENT_PATH_INLINE void slide_measures(filter_measures& m) {
    std::memmove(m.interval_ms, m.interval_ms + 1, sizeof m.interval_ms - sizeof m.interval_ms[0]);
    std::memmove(m.output_step, m.output_step + 1, sizeof m.output_step - sizeof m.output_step[0]);
    std::memmove(m.input_step, m.input_step + 1, sizeof m.input_step - sizeof m.input_step[0]);
    std::memmove(m.speed_dividend, m.speed_dividend + 1,
                 sizeof m.speed_dividend - sizeof m.speed_dividend[0]);
    std::memmove(m.marks, m.marks + 1, sizeof m.marks - sizeof m.marks[0]);
    std::memmove(m.input_rate, m.input_rate + 1, sizeof m.input_rate - sizeof m.input_rate[0]);
}

}  // namespace

// Fills the window of a full history whose current interval (3) has been
// measured. The masks of the output displacements serve the traces only.
template <bool Traced>
EVENT_PATH_INLINE void measure_intervals(const filter_axis_history& h, filter_window* w) {
    const filter_measures& m = h.measures;
    w->m = &m;
    const uint32_t all_marks = m.marks[0] & m.marks[1] & m.marks[2] & m.marks[3];
    const uint32_t any_marks = m.marks[0] | m.marks[1] | m.marks[2] | m.marks[3];
    w->rate_mode = (all_marks & FILTER_INTERVAL_RATE_MODE) != 0;
    w->input_turned =
        (any_marks & FILTER_INTERVAL_RISES) != 0 && (any_marks & FILTER_INTERVAL_FALLS) != 0;
    if (!Traced) {
        return;
    }
    w->output_rising = 0;
    w->output_falling = 0;
    w->input_rising = 0;
    w->input_falling = 0;
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const uint32_t bit = 1u << i;
        if (m.output_step[i] >= 0) {
            w->output_rising |= bit;
        }
        if (m.output_step[i] <= 0) {
            w->output_falling |= bit;
        }
        if (m.input_step[i] > 0) {
            w->input_rising |= bit;
        }
        if (m.input_step[i] < 0) {
            w->input_falling |= bit;
        }
        if (!allows_rate_mode(m.interval_ms[i])) {
            QTRACE_IF(Traced, "this time use d_d to jisuan new_d");
        }
    }
}

#endif
