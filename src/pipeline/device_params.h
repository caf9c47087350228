// The parameter record of the touch panel's driver, decoded from its 68
// bytes (the shape is tuning/device_record.h's).
#ifndef QUILLON_DEVICE_PARAMS_H
#define QUILLON_DEVICE_PARAMS_H

#include <cstdint>

#include "tuning/device_record.h"

struct touch_device_params {
    int32_t enable;
    int32_t pixel_density;                                        // px/cm
    int32_t weight_rows[RECORD_WEIGHT_ROWS][RECORD_ROW_WEIGHTS];  // whole percent
    int32_t thresholds[RECORD_THRESHOLD_COUNT];  // cm/s, compared as unsigned numbers
};

enum { TOUCH_DEVICE_PARAMS_BYTES = RECORD_BYTES };

// _IOWR('A', 2, 68 bytes)
constexpr unsigned long TOUCH_PARAMS_IOCTL = 0xC0444102ul;

// Decodes the record as the driver wrote it, independent of the host's byte
// order.
touch_device_params decode_device_params(const unsigned char bytes[TOUCH_DEVICE_PARAMS_BYTES]);

#endif
