// The four intervals of a filtered sample: lengths, displacements, input
// rates, interval speeds, direction masks and the choice between rate and
// displacement mode. The three intervals between held samples were measured
// when their later sample came in; only the current one is measured here.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_INTERVALS_H
#define QUILLON_FILTER_INTERVALS_H

#include "arith/int32.h"
#include "filter/filter_state.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/inline.h"
#include "shared/density.h"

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
    int32_t dsec = wrap_sub(later.tv_sec, earlier_sec);
    int32_t dusec = wrap_sub(later.tv_usec, earlier_usec);
    if (dusec < 0) {
        dsec = wrap_sub(dsec, 1);
        dusec = wrap_add(dusec, 1000000);
    }
    return wrap_add(wrap_mul(dsec, 1000), dusec / 1000);
}

// (|input displacement| * 1000 / density) / length: pixels per millisecond
// turned into cm/s. A zero density or length gives 0.
uint32_t interval_speed(int32_t input_step, int32_t interval_ms) {
    const int32_t scaled = wrap_mul(wrap_abs(input_step), 1000);
    const int32_t per_density = div_or_zero(scaled, touch_pixel_density);
    return udiv_or_zero(static_cast<uint32_t>(per_density), static_cast<uint32_t>(interval_ms));
}

// The sample `incoming` with the measures of its interval from `previous`.
EVENT_PATH_INLINE filter_sample measured_sample(const filter_sample& previous,
                                                const input_event& incoming) {
    filter_sample s;
    s.tv_sec = incoming.tv_sec;
    s.tv_usec = incoming.tv_usec;
    s.output = incoming.value;
    s.input = incoming.value;
    s.interval_ms = whole_ms_between(previous.tv_sec, previous.tv_usec, incoming);
    s.input_step = wrap_sub(incoming.value, previous.input);
    s.speed = interval_speed(s.input_step, s.interval_ms);
    const bool rate_mode = allows_rate_mode(s.interval_ms);
    s.marks = (rate_mode ? FILTER_INTERVAL_RATE_MODE : 0u) |
              (s.input_step > 0 ? FILTER_INTERVAL_RISES : 0u) |
              (s.input_step < 0 ? FILTER_INTERVAL_FALLS : 0u);
    // Only read in rate mode, where no interval is zero.
    s.input_rate = rate_mode ? static_cast<double>(s.input_step) /
                                   static_cast<double>(static_cast<uint32_t>(s.interval_ms))
                             : 0.0;
    return s;
}

}  // namespace

// Fills the window of a full history and the incoming event, whose measures
// are in `current` (see measured_sample). The masks of the output
// displacements serve the traces only.
template <bool Traced>
EVENT_PATH_INLINE void measure_intervals(const filter_axis_history& h,
                                         const filter_sample& current, filter_window* w) {
    const filter_sample* s[FILTER_INTERVALS + 1] = {
        &history_slot_at(h, 0), &history_slot_at(h, 1), &history_slot_at(h, 2),
        &history_slot_at(h, 3), &current};
    uint32_t all_marks = FILTER_INTERVAL_RATE_MODE;
    uint32_t any_marks = 0;
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const filter_sample& later = *s[i + 1];
        w->interval_ms[i] = later.interval_ms;
        w->input_step[i] = later.input_step;
        w->input_rate[i] = later.input_rate;
        w->speed[i] = later.speed;
        w->output_step[i] = wrap_sub(later.output, s[i]->output);
        all_marks &= later.marks;
        any_marks |= later.marks;
    }
    w->rate_mode = all_marks != 0;
    w->input_turned = (any_marks & FILTER_INTERVAL_RISES) != 0 &&
                      (any_marks & FILTER_INTERVAL_FALLS) != 0;
    if (!Traced) {
        return;
    }
    w->output_rising = 0;
    w->output_falling = 0;
    w->input_rising = 0;
    w->input_falling = 0;
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const uint32_t bit = 1u << i;
        if (w->output_step[i] >= 0) {
            w->output_rising |= bit;
        }
        if (w->output_step[i] <= 0) {
            w->output_falling |= bit;
        }
        if (w->input_step[i] > 0) {
            w->input_rising |= bit;
        }
        if (w->input_step[i] < 0) {
            w->input_falling |= bit;
        }
        if (!allows_rate_mode(w->interval_ms[i])) {
            QTRACE_IF(Traced, "this time use d_d to jisuan new_d");
        }
    }
}

#endif
