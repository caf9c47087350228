// The touch panel's pixel density, in pixels per centimetre: the filter's
// speed classes and the prediction's limits are both measured in it.
#ifndef QUILLON_SHARED_DENSITY_H
#define QUILLON_SHARED_DENSITY_H

#include <cstdint>

// 146 until the start-up reads the device's value.
extern int32_t touch_pixel_density;

#if defined(QUILLON_HOST_RESET)
// Host builds only: the density as at load.
void density_load_reset();
#endif

#endif
