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

// The same step on one of the library's own records, whose alpha is the
// one it was given at load (nothing writes it): `alpha` is that value, a
// constant the compiler folds, 1 - alpha included. The same arithmetic in
// the same order, so the same result.
inline double ema_step_alpha(double x, exponential_moving_average* ema, double initial,
                             double alpha) {
    if (ema->started != 0) {
        const double kept = (1.0 - alpha) * ema->average;
        const double added = x * alpha;
        ema->average = kept + added;
    } else {
        ema->average = initial;
        ema->started = 1;
    }
    return ema->average;
}

// ema_step_alpha on an average known to be started: the same arithmetic
// in the same order, without the test.
inline double ema_step_started(double x, exponential_moving_average* ema, double alpha) {
    const double kept = (1.0 - alpha) * ema->average;
    const double added = x * alpha;
    ema->average = kept + added;
    return ema->average;
}

#endif
