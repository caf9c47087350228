// One-time start-up from the touch panel's driver.
#ifndef QUILLON_STARTUP_H
#define QUILLON_STARTUP_H

#include <cstdint>

// The library's own, not exported: hidden declarations let the event path
// reach it without going through the global offset table.
#pragma GCC visibility push(hidden)
// 1 once the start-up has run, whatever its outcome; it is never retried.
extern int32_t startup_attempted;
// 1 once the start-up found a device that enables the filter; -1 before and
// after a failed start-up. The filter and the prediction run only while 1.
extern int32_t device_enabled;
#pragma GCC visibility pop

// Reads the device record from "/dev/touch", installs the density, weight
// rows and thresholds it accepts, and on the platform "qh2284" sets the
// prediction level from its property. Marks the start-up as attempted
// whatever happens; true when the device enabled the filter.
bool load_device_params();

#if defined(QUILLON_HOST_RESET)
// Host builds only: the start-up not yet attempted, as at load.
void startup_load_reset();
#endif

#endif
