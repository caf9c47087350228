// One-time start-up from the touch panel's driver.
#ifndef QUILLON_STARTUP_H
#define QUILLON_STARTUP_H

// Reads the device record from "/dev/touch", installs the density, weight
// rows and thresholds it accepts, and on the platform "qh2284" sets the
// prediction level from its property. Marks the start-up as attempted
// whatever happens; true when the device enabled the filter.
bool load_device_params();

#endif
