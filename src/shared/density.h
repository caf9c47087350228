// The touch panel's pixel density, in pixels per centimetre: the filter's
// speed classes and the prediction's limits are both measured in it.
#ifndef QUILLON_SHARED_DENSITY_H
#define QUILLON_SHARED_DENSITY_H

#include <cstdint>

#include "arith/reciprocal.h"
#include "state/event_state.h"

// In the event path's state (state/event_state.h). 146 until the start-up
// reads the device's value.
inline constexpr int32_t& touch_pixel_density = event_state.touch_pixel_density;
// The reciprocal of touch_pixel_density, for dividing by it on targets
// without a division instruction; it changes with the density.
inline constexpr int32_reciprocal& touch_pixel_density_reciprocal =
    event_state.touch_pixel_density_reciprocal;

// Sets the density and its reciprocal (the start-up, once).
void set_touch_pixel_density(int32_t density);

// Whether the event path divides by the density through its reciprocal:
// where the processor has no division instruction (32-bit ARM without
// the integer divide extension), a division is a call into a software
// routine several times dearer than the multiply.
#if defined(__arm__) && !defined(__ARM_FEATURE_IDIV)
#define QUILLON_DENSITY_RECIPROCAL 1
#else
#define QUILLON_DENSITY_RECIPROCAL 0
#endif

#if defined(QUILLON_HOST_RESET)
// Host builds only: the density as at load.
void density_load_reset();
#endif

#endif
