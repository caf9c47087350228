/*
 * Runs a pair of per-axis filters behind functions that rewrite one input event in place. Their
 * state sits in file-level arrays that persist between calls, so a stream's events must be passed
 * in order, and from one thread at a time.
 */
#include "alternatives.h"

#include <cmath>

#include "strokes.h"

namespace quillon_bench {

namespace {

one_euro_state euro_axes[2];

}  // namespace

void one_euro_event(input_event* event) {
    if (event->type == EV_KEY && event->code == BTN_TOUCH) {
        one_euro_reset(&euro_axes[0], one_euro_usual);
        one_euro_reset(&euro_axes[1], one_euro_usual);
        return;
    }
    if (event->code != ABS_MT_POSITION_X && event->code != ABS_MT_POSITION_Y) {
        return;
    }
    // The two position codes are consecutive, so the difference is 0 for X and 1 for Y.
    one_euro_state* s = &euro_axes[event->code - ABS_MT_POSITION_X];
    const double t = quillon_event_sec(*event) + quillon_event_usec(*event) * 1e-6;
    event->value =
        static_cast<int32_t>(std::lrint(one_euro_filter(s, one_euro_usual, event->value, t)));
}

namespace {

kalman_state kalman_axes[2];

}  // namespace

void kalman_event(input_event* event) {
    if (event->type == EV_KEY && event->code == BTN_TOUCH) {
        kalman_reset(&kalman_axes[0]);
        kalman_reset(&kalman_axes[1]);
        return;
    }
    if (event->code != ABS_MT_POSITION_X && event->code != ABS_MT_POSITION_Y) {
        return;
    }
    kalman_state* s = &kalman_axes[event->code - ABS_MT_POSITION_X];
    // Milliseconds here, against seconds for the 1-euro filter: 10 s and 8000 us give 10008.0, not
    // 10.008.
    const double t = quillon_event_sec(*event) * 1000.0 + quillon_event_usec(*event) * 0.001;
    event->value =
        static_cast<int32_t>(std::lrint(kalman_predict(s, kalman_usual, event->value, t)));
}

}  // namespace quillon_bench
