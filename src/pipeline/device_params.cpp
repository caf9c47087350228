#include "pipeline/device_params.h"

namespace {

// Byte offsets in the driver's record.
constexpr int WEIGHT_ROWS_AT = 8;
constexpr int THRESHOLDS_AT = WEIGHT_ROWS_AT + 4 * TABLE_WEIGHTS;  // 56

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
    for (int row = 0; row < SPEED_CLASSES; ++row) {
        for (int j = 0; j < WEIGHTS_PER_ROW; ++j) {
            params.w_w[row][j] = le32(bytes + WEIGHT_ROWS_AT + 4 * (WEIGHTS_PER_ROW * row + j));
        }
    }
    for (int i = 0; i < SPEED_CLASSES; ++i) {
        params.VECLOCITY_THRESHOLD[i] = le32(bytes + THRESHOLDS_AT + 4 * i);
    }
    return params;
}
