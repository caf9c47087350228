// The two textbook alternatives on the touch event stream, one filter per
// axis with the usual parameters: BTN_TOUCH resets both axes, X and Y
// values are replaced by their filtered (or predicted) values rounded to
// nearest, every other event passes.
#ifndef QUILLON_BENCH_ALTERNATIVES_H
#define QUILLON_BENCH_ALTERNATIVES_H

#include "reference/kalman_cv.h"
#include "reference/one_euro.h"
#include "quillon.h"

namespace quillon_bench {

using reference::kalman_params;
using reference::kalman_predict;
using reference::kalman_reset;
using reference::kalman_state;
using reference::kalman_usual;
using reference::one_euro_filter;
using reference::one_euro_params;
using reference::one_euro_reset;
using reference::one_euro_state;
using reference::one_euro_usual;

void one_euro_event(input_event* event);
void kalman_event(input_event* event);

}  // namespace quillon_bench

#endif
