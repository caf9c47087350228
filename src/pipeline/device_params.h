// The parameter record of the touch panel's driver: 68 bytes of
// little-endian 32-bit fields.
#ifndef QUILLON_DEVICE_PARAMS_H
#define QUILLON_DEVICE_PARAMS_H

#include <cstdint>

#include "filter/table_shape.h"

// The record's layout is the driver's, fixed at one row and one threshold per
// speed class of today's tables: enable at byte 0, density at 4, the weight
// rows from 8, the thresholds from 56. A change of the table shape does not
// change what the driver writes.
struct touch_device_params {
    int32_t enable;
    int32_t TOUCH_PIXEL_DENSITY;
    int32_t w_w[SPEED_CLASSES][WEIGHTS_PER_ROW];  // weight rows in whole percent
    int32_t VECLOCITY_THRESHOLD[SPEED_CLASSES];   // cm/s, compared as unsigned numbers
};

enum { TOUCH_DEVICE_PARAMS_BYTES = 68 };
static_assert(4 * (2 + TABLE_WEIGHTS + SPEED_CLASSES) == TOUCH_DEVICE_PARAMS_BYTES,
              "the driver's record holds the tables of three speed classes");

// _IOWR('A', 2, 68 bytes)
constexpr unsigned long TOUCH_PARAMS_IOCTL = 0xC0444102ul;

// Decodes the record as the driver wrote it, independent of the host's byte
// order.
touch_device_params decode_device_params(const unsigned char bytes[TOUCH_DEVICE_PARAMS_BYTES]);

#endif
