// The parameter record of the touch panel's driver: 68 bytes of
// little-endian 32-bit fields.
#ifndef QUILLON_DEVICE_PARAMS_H
#define QUILLON_DEVICE_PARAMS_H

#include <cstdint>

struct touch_device_params {
    int32_t enable;
    int32_t TOUCH_PIXEL_DENSITY;
    int32_t w_w[3][4];  // weight rows in whole percent
    int32_t VECLOCITY_THRESHOLD[3];  // cm/s, compared as unsigned numbers
};

enum { TOUCH_DEVICE_PARAMS_BYTES = 68 };

// _IOWR('A', 2, 68 bytes)
constexpr unsigned long TOUCH_PARAMS_IOCTL = 0xC0444102ul;

// Decodes the record as the driver wrote it, independent of the host's byte
// order.
touch_device_params decode_device_params(const unsigned char bytes[TOUCH_DEVICE_PARAMS_BYTES]);

#endif
