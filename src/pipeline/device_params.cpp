#include "pipeline/device_params.h"

namespace {

int32_t le32(const unsigned char* bytes) {
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) |
                           (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

}  // namespace

touch_device_params decode_device_params(const unsigned char bytes[TOUCH_DEVICE_PARAMS_BYTES]) {
    touch_device_params params;
    params.enable = le32(bytes + 0);
    params.TOUCH_PIXEL_DENSITY = le32(bytes + 4);
    for (int row = 0; row < 3; ++row) {
        for (int j = 0; j < 4; ++j) {
            params.w_w[row][j] = le32(bytes + 8 + 16 * row + 4 * j);
        }
    }
    for (int i = 0; i < 3; ++i) {
        params.VECLOCITY_THRESHOLD[i] = le32(bytes + 56 + 4 * i);
    }
    return params;
}
