/*
 * Stores the density together with its reciprocal, so the two always change as a pair.
 */
#include "shared/density.h"

void set_touch_pixel_density(int32_t density) {
    touch_pixel_density = density;
    touch_pixel_density_reciprocal = reciprocal_of(density);
}

#if defined(QUILLON_HOST_RESET)
#include "reset/load_time_copy.h"

namespace {
// Copies both, so restoring needs no recomputed reciprocal.
const load_time_copies load_state(touch_pixel_density, touch_pixel_density_reciprocal);
}  // namespace

void density_load_reset() {
    load_state.restore();
}
#endif
