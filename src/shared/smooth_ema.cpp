// The exported step of a running average.
#include "shared/ema.h"

double smooth_EMA(double x, exponential_moving_average* ema, double initial) {
    return ema_step(x, ema, initial);
}
