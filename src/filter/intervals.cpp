// The four intervals of a filtered sample: lengths, displacements, raw
// rates, direction masks and the choice between rate and displacement mode.
#include "arith/int32.h"
#include "filter/filter_window.h"
#include "log/log.h"
#include "state/state.h"

namespace {

// Rate mode needs every interval within these bounds, in milliseconds.
constexpr uint32_t RATE_MODE_SHORTEST = 7;
constexpr uint32_t RATE_MODE_LONGEST = 30;

// Whole milliseconds from `earlier` to `later`; the sub-millisecond rest is
// dropped.
int32_t interval_ms(const input_event& earlier, const input_event& later) {
    int32_t dsec = wrap_sub(later.tv_sec, earlier.tv_sec);
    int32_t dusec = wrap_sub(later.tv_usec, earlier.tv_usec);
    if (dusec < 0) {
        dsec = wrap_sub(dsec, 1);
        dusec = wrap_add(dusec, 1000000);
    }
    return wrap_add(wrap_mul(dsec, 1000), dusec / 1000);
}

}  // namespace

void measure_intervals(int axis, const input_event& incoming, filter_window* w) {
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const input_event& earlier = filter_history[i].sample[axis].event;
        const input_event& earlier_raw = filter_history[i].raw[axis];
        if (i < FILTER_INTERVALS - 1) {
            const input_event& later = filter_history[i + 1].sample[axis].event;
            const input_event& later_raw = filter_history[i + 1].raw[axis];
            w->t_t[i] = interval_ms(earlier, later);
            w->d_d[i] = wrap_sub(later.value, earlier.value);
            w->orgin_d_d[i] = wrap_sub(later_raw.value, earlier_raw.value);
        } else {
            w->t_t[i] = interval_ms(earlier, incoming);
            w->d_d[i] = wrap_sub(w->raw_value, w->last_output);
            w->orgin_d_d[i] = wrap_sub(w->raw_value, w->last_raw);
        }
    }

    w->p_dir = 0;
    w->n_dir = 0;
    w->orgin_p_dir = 0;
    w->orgin_n_dir = 0;
    w->use_d_d = false;
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        const uint32_t bit = 1u << i;
        if (w->d_d[i] >= 0) {
            w->p_dir |= bit;
        }
        if (w->d_d[i] <= 0) {
            w->n_dir |= bit;
        }
        if (w->orgin_d_d[i] > 0) {
            w->orgin_p_dir |= bit;
        }
        if (w->orgin_d_d[i] < 0) {
            w->orgin_n_dir |= bit;
        }
        const uint32_t length = static_cast<uint32_t>(w->t_t[i]);
        if (length < RATE_MODE_SHORTEST || length > RATE_MODE_LONGEST) {
            w->use_d_d = true;
            QTRACE("this time use d_d to jisuan new_d");
        }
    }

    // The raw rates are only read in rate mode, where no interval is zero.
    for (int i = 0; i < FILTER_INTERVALS; ++i) {
        w->orgin_rate[i] = w->use_d_d ? 0.0
                                      : static_cast<double>(w->orgin_d_d[i]) /
                                            static_cast<double>(static_cast<uint32_t>(w->t_t[i]));
    }
}
