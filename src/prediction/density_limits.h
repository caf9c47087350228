// The prediction's speed limits in the form the untraced path compares
// against, derived from the pixel density. The density is set once, by the
// start-up (and, on host builds, by the reset to the load state): both
// derive the limits again after it, and the exported
// touch_pointer_prediction, which a host may call at any time, follows the
// density in force itself.
#ifndef QUILLON_PREDICTION_DENSITY_LIMITS_H
#define QUILLON_PREDICTION_DENSITY_LIMITS_H

#include <cstdint>

#include "prediction/density_limits_record.h"
#include "shared/density.h"
#include "state/event_state.h"

// In the event path's state (state/event_state.h).
inline constexpr prediction_density_limits& density_limits = event_state.density_limits;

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
