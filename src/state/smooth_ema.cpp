// One step of a running average.
#include "state/state.h"

double smooth_EMA(double x, exponential_moving_average* ema, double initial) {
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
