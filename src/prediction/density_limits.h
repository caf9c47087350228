// The prediction's speed limits in the form the untraced path compares
// against, derived from the pixel density. The density is set once, by the
// start-up (and, on host builds, by the reset to the load state): both
// derive the limits again after it, and the exported
// touch_pointer_prediction, which a host may call at any time, follows the
// density in force itself.
#ifndef QUILLON_PREDICTION_DENSITY_LIMITS_H
#define QUILLON_PREDICTION_DENSITY_LIMITS_H

#include <cstdint>

#include "shared/density.h"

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

// The library's own, not exported: hidden declarations let the event path
// reach it without going through the global offset table.
#pragma GCC visibility push(hidden)
extern prediction_density_limits density_limits;
#pragma GCC visibility pop

// Derives the limits from `density`; out of line, as it runs once after
// the density changes.
void refresh_density_limits(int32_t density);

// Makes density_limits those of the density in force.
inline void follow_density() {
    const int32_t density = touch_pixel_density;
    if (density_limits.density != density) {
        refresh_density_limits(density);
    }
}

#endif
