/*
 * Decodes the driver's raw bytes into touch_device_params field by field, taking each position
 * from the record's shape; values pass through unchecked, so the start-up decides which to accept.
 */
#include "pipeline/device_params.h"

namespace {

// Field `field` of the record, little-endian.
int32_t le32_field(const unsigned char* record, int field) {
    const unsigned char* bytes = record + 4 * field;
    // Widened to unsigned first: a byte of 0x80 or more shifted by 24 would overflow int. Bytes 2C
    // 01 00 00 give 44 + 256 = 300.
    const uint32_t value =
        static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

}  // namespace

touch_device_params decode_device_params(const unsigned char bytes[TOUCH_DEVICE_PARAMS_BYTES]) {
    touch_device_params params;
    params.enable = le32_field(bytes, RECORD_ENABLE);
    params.pixel_density = le32_field(bytes, RECORD_DENSITY);
    for (int row = 0; row < RECORD_WEIGHT_ROWS; ++row) {
        for (int j = 0; j < RECORD_ROW_WEIGHTS; ++j) {
            params.weight_rows[row][j] = le32_field(bytes, record_weight_at(row, j));
        }
    }
    for (int k = 0; k < RECORD_THRESHOLD_COUNT; ++k) {
        params.thresholds[k] = le32_field(bytes, record_threshold_at(k));
    }
    return params;
}
