// The prediction's speed limits derived from a pixel density, in the form
// the untraced path compares against (see density_limits.h).
#ifndef QUILLON_PREDICTION_DENSITY_LIMITS_RECORD_H
#define QUILLON_PREDICTION_DENSITY_LIMITS_RECORD_H

#include <cstdint>

struct prediction_density_limits {
    // The pixel density (px/cm) the values below were derived from.
    int32_t density;
    // The least float at or above (d * 50) * 0.001, the interval speed
    // limit in px/ms: a float speed is below the double limit exactly when
    // it is below this float.
    float interval_bound;
    // The value a limited interval speed takes, (d * 50) / 1000 in single
    // precision.
    float interval_limit;
    // (d * 50) / 1000, the value a limited new speed takes.
    double speed_limit;
    // The least p >= 0 for which |p / d| reaches 50 (cm/s), p being the new
    // speed times 1000: |p| >= fast_product exactly when the quotient does.
    double fast_product;
};

#endif
