// The intervals of a filtered sample: lengths, displacements, input rates,
// speed dividends, marks and the choice between rate and displacement mode.
// The three intervals between held samples were measured when their later
// sample came in; only the current one is measured here.
// Kept in a header so that the event path inlines it; included by
// position_filter.cpp only.
#ifndef QUILLON_FILTER_INTERVALS_H
#define QUILLON_FILTER_INTERVALS_H

#include <cmath>

#include "arith/int32.h"
#include "filter/filter_state.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "shared/density.h"

namespace {

// Rate mode needs every interval within these bounds, in milliseconds.
constexpr uint32_t RATE_MODE_SHORTEST = 7;
constexpr uint32_t RATE_MODE_LONGEST = 30;

// Whole milliseconds from `earlier` to `later`; the sub-millisecond rest is
// dropped.
int32_t whole_ms_between(int32_t earlier_sec, int32_t earlier_usec, int32_t later_sec,
                         int32_t later_usec) {
    const int32_t dsec = wrap_sub(later_sec, earlier_sec);
    const int32_t dusec = wrap_sub(later_usec, earlier_usec);
    if (dusec < 0) {
        // Signed division: the borrow may leave dusec negative still.
        return wrap_add(wrap_mul(wrap_sub(dsec, 1), 1000), wrap_add(dusec, 1000000) / 1000);
    }
    // Not negative: the unsigned division gives the same quotient.
    return wrap_add(wrap_mul(dsec, 1000),
                    static_cast<int32_t>(static_cast<uint32_t>(dusec) / 1000u));
}

// |input displacement| * 1000 / density, the dividend of the interval
// speed in cm/s (see speed_class.h). A zero density gives 0.
uint32_t speed_dividend(int32_t input_step) {
    const int32_t scaled = wrap_mul(wrap_abs(input_step), 1000);
#if QUILLON_DENSITY_RECIPROCAL
    // Exact for every density and dividend (arith/reciprocal.h).
    return static_cast<uint32_t>(divide_by(scaled, touch_pixel_density_reciprocal));
#else
    const int32_t density = touch_pixel_density;
    // The divisors that div_or_zero sets apart, 0 and -1, in one test.
    if (static_cast<uint32_t>(density) + 1u <= 1u) {
        return static_cast<uint32_t>(div_or_zero(scaled, density));
    }
    return static_cast<uint32_t>(scaled / density);
#endif
}

// An interval as measured from the newest sample of a history to the next
// sample, its marks at the current interval's bits.
struct measured_interval {
    filter_interval held;
    double input_rate;  // as the history holds it (see filter_axis_history)
    double length;      // the length in double, when it allows rate mode
    uint32_t marks;
    int32_t length_ms;  // as measured: zero stays zero
};

// Measures the interval from the newest sample of `h` to a sample at `sec`,
// `usec` with the value `value`.
EVENT_PATH_INLINE measured_interval measure_from_newest(const filter_axis_history& h, int32_t sec,
                                                        int32_t usec, int32_t value) {
    measured_interval m;
    const int32_t length = whole_ms_between(h.sec, h.usec, sec, usec);
    const uint32_t unsigned_length = static_cast<uint32_t>(length);
    const int32_t input_step = wrap_sub(value, h.input);
    const bool rate_mode =
        unsigned_length - RATE_MODE_SHORTEST <= RATE_MODE_LONGEST - RATE_MODE_SHORTEST;
    const bool zero = length == 0;
    m.length_ms = length;
    m.held.length_ms = zero ? 1u : unsigned_length;
    m.held.speed_dividend = zero ? 0u : speed_dividend(input_step);
    m.held.output_step = wrap_sub(value, h.output);
    m.held.input_step = input_step;
    m.marks = (rate_mode ? FILTER_MARK_RATE_MODE : 0u) | (input_step > 0 ? FILTER_MARK_RISES : 0u) |
              (input_step < 0 ? FILTER_MARK_FALLS : 0u);
    if (rate_mode) {
        // 7 to 30 ms: converted as a signed number it is the same.
        m.length = static_cast<double>(length);
        m.input_rate = static_cast<double>(input_step) / m.length;
    } else {
        m.length = 0.0;
        m.input_rate = zero ? -0.0 : 0.0;
    }
    return m;
}

// The length of held interval i as measured.
int32_t held_length(const filter_axis_history& h, int i) {
    const bool zero = (h.marks & (FILTER_MARK_RATE_MODE << filter_mark_shift(i))) == 0 &&
                      std::signbit(h.input_rate[i]);
    return zero ? 0 : static_cast<int32_t>(h.held[i].length_ms);
}

}  // namespace

// The window of a full history and its current interval. The masks of the
// displacements serve the traces only.
template <bool Traced>
EVENT_PATH_INLINE void fill_window(const filter_axis_history& h, const measured_interval& current,
                                   filter_window* w) {
    w->current = current.held;
    w->current_rate = current.input_rate;
    w->current_length = current.length;
    w->current_length_ms = current.length_ms;
    const uint32_t marks = h.marks | current.marks;
    w->marks = marks;
    w->rate_mode = (marks & FILTER_MARKS_RATE_MODE) == FILTER_MARKS_RATE_MODE;
    w->input_turned = (marks & FILTER_MARKS_RISES) != 0 && (marks & FILTER_MARKS_FALLS) != 0;
    if (!Traced) {
        return;
    }
    w->output_rising = 0;
    w->output_falling = 0;
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const int32_t step =
            i < FILTER_HELD_INTERVALS ? h.held[i].output_step : current.held.output_step;
        const uint32_t bit = 1u << i;
        if (step >= 0) {
            w->output_rising |= bit;
        }
        if (step <= 0) {
            w->output_falling |= bit;
        }
    }
    w->input_rising = 0;
    w->input_falling = 0;
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const uint32_t bit = 1u << i;
        const int shift = filter_mark_shift(i);
        if ((marks & (FILTER_MARK_RISES << shift)) != 0) {
            w->input_rising |= bit;
        }
        if ((marks & (FILTER_MARK_FALLS << shift)) != 0) {
            w->input_falling |= bit;
        }
        if ((marks & (FILTER_MARK_RATE_MODE << shift)) == 0) {
            QTRACE_IF(Traced, "this time use d_d to jisuan new_d");
        }
    }
}

namespace {

template <bool Traced>
void trace_intervals(const filter_axis_history& h, const filter_window& w) {
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const bool held = i < FILTER_HELD_INTERVALS;
        const filter_interval& iv = held ? h.held[i] : w.current;
        const int32_t length = held ? held_length(h, i) : w.current_length_ms;
        QTRACE_IF(Traced, ":orgin_d_d[%d]:%d, d_d[%d]:%d, t_t[%d]:%d", i, iv.input_step, i,
                  iv.output_step, i, length);
    }
}

// The current interval moves on as interval 2, with the displacement of the
// value the filter emitted (`output`); the intervals slide one down and
// the incoming sample becomes the newest (whose time stamp the caller has
// entered already).
EVENT_PATH_INLINE void slide_history(filter_axis_history& h, const filter_window& w, int32_t input,
                                     int32_t output) {
    filter_interval current = w.current;
    current.output_step = wrap_sub(output, h.output);
    h.held[0] = h.held[1];
    h.held[1] = h.held[2];
    h.held[2] = current;
    h.input_rate[0] = h.input_rate[1];
    h.input_rate[1] = h.input_rate[2];
    h.input_rate[2] = w.current_rate;
    // Each interval moves one down; interval 0's bit leaves its nibble.
    h.marks = (w.marks << 1) & FILTER_MARKS_HELD;
    h.output = output;
    h.input = input;
}

}  // namespace

#endif
