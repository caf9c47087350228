// The touch panel's pixel density, in pixels per centimetre: the filter's
// speed classes and the prediction's limits are both measured in it.
#ifndef QUILLON_SHARED_DENSITY_H
#define QUILLON_SHARED_DENSITY_H

#include <cstdint>

// The library's own, not exported: hidden declarations let the event path
// reach it without going through the global offset table.
#pragma GCC visibility push(hidden)
// 146 until the start-up reads the device's value.
extern int32_t touch_pixel_density;
#pragma GCC visibility pop

#if defined(QUILLON_HOST_RESET)
// Host builds only: the density as at load.
void density_load_reset();
#endif

#endif
