#include "prediction/density_limits.h"

#include <cmath>
#include <limits>

namespace {

// The least float at or above x.
float float_at_or_above(double x) {
    float f = static_cast<float>(x);
    if (static_cast<double>(f) < x) {
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    }
    return f;
}

// The quotient test of the new speed: |p / d| >= 50, p >= 0, d = |density|.
bool reaches_limit(double p, double d) {
    return std::fabs(p / d) >= 50.0;
}

// The least p >= 0 that passes the quotient test. The quotient rounds
// monotonically in p, so the passing values are one range up to infinity;
// 50 * d lies within an ulp or two of its start.
double least_fast_product(int32_t density) {
    const double d = std::fabs(static_cast<double>(density));
    if (d == 0.0) {
        // Any p > 0 over 0 is infinite; 0 / 0 is NaN and does not pass.
        return std::numeric_limits<double>::denorm_min();
    }
    const double infinity = std::numeric_limits<double>::infinity();
    double p = 50.0 * d;
    while (!reaches_limit(p, d)) {
        p = std::nextafter(p, infinity);
    }
    while (p > 0.0 && reaches_limit(std::nextafter(p, 0.0), d)) {
        p = std::nextafter(p, 0.0);
    }
    return p;
}

}  // namespace

void refresh_density_limits(int32_t density) {
    const double d = static_cast<double>(density);
    density_limits.interval_bound = float_at_or_above((d * 50.0) * 0.001);
    density_limits.speed_limit = (d * 50.0) / 1000.0;
    density_limits.interval_limit = static_cast<float>(density_limits.speed_limit);
    density_limits.fast_product = least_fast_product(density);
    density_limits.density = density;
}

// Runs once when the library is loaded, before any exported call.
__attribute__((constructor)) static void init_density_limits() {
    refresh_density_limits(touch_pixel_density);
}
