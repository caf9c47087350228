// The four intervals of a filtered sample: lengths, displacements, input
// rates, direction masks and the choice between rate and displacement mode.
#include "arith/int32.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "filter/filter_state.h"

namespace {

// Rate mode needs every interval within these bounds, in milliseconds.
constexpr uint32_t RATE_MODE_SHORTEST = 7;
constexpr uint32_t RATE_MODE_LONGEST = 30;

// Whole milliseconds from `earlier` to `later`; the sub-millisecond rest is
// dropped.
int32_t whole_ms_between(const input_event& earlier, const input_event& later) {
    int32_t dsec = wrap_sub(later.tv_sec, earlier.tv_sec);
    int32_t dusec = wrap_sub(later.tv_usec, earlier.tv_usec);
    if (dusec < 0) {
        dsec = wrap_sub(dsec, 1);
        dusec = wrap_add(dusec, 1000000);
    }
    return wrap_add(wrap_mul(dsec, 1000), dusec / 1000);
}

}  // namespace

template <bool Traced>
void measure_intervals(int axis, const input_event& incoming, filter_window* w) {
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const input_event& earlier = filter_history[i].sample[axis].event;
        const input_event& earlier_input = filter_history[i].received[axis];
        if (i < FILTER_INTERVALS - 1) {
            const input_event& later = filter_history[i + 1].sample[axis].event;
            const input_event& later_input = filter_history[i + 1].received[axis];
            w->interval_ms[i] = whole_ms_between(earlier, later);
            w->output_step[i] = wrap_sub(later.value, earlier.value);
            w->input_step[i] = wrap_sub(later_input.value, earlier_input.value);
        } else {
            w->interval_ms[i] = whole_ms_between(earlier, incoming);
            w->output_step[i] = wrap_sub(w->input_value, w->last_output);
            w->input_step[i] = wrap_sub(w->input_value, w->last_input);
        }
    }

    w->output_rising = 0;
    w->output_falling = 0;
    w->input_rising = 0;
    w->input_falling = 0;
    w->rate_mode = true;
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
        const uint32_t length = static_cast<uint32_t>(w->interval_ms[i]);
        if (length < RATE_MODE_SHORTEST || length > RATE_MODE_LONGEST) {
            w->rate_mode = false;
            QTRACE_IF(Traced, "this time use d_d to jisuan new_d");
        }
    }

    // The input rates are only read in rate mode, where no interval is zero.
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        w->input_rate[i] =
            w->rate_mode ? static_cast<double>(w->input_step[i]) /
                               static_cast<double>(static_cast<uint32_t>(w->interval_ms[i]))
                         : 0.0;
    }
}

template void measure_intervals<false>(int, const input_event&, filter_window*);
template void measure_intervals<true>(int, const input_event&, filter_window*);
