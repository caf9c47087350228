// One step of a running average, for the library's own averages; the
// exported smooth_EMA is this step.
#ifndef QUILLON_SHARED_EMA_H
#define QUILLON_SHARED_EMA_H

#include "quillon.h"

inline double ema_step(double x, exponential_moving_average* ema, double initial) {
    if (ema->started != 0) {
        // Each product rounded to double before the sum (no fused multiply-add).
        const double kept = (1.0 - ema->alpha) * ema->average;
        const double added = x * ema->alpha;
        ema->average = kept + added;
    } else {
        ema->average = initial;
        ema->started = 1;
    }
    return ema->average;
}

#endif
