// The device record: the 17 numbers the touch driver's parameter ioctl
// returns, in this order, and what the start-up takes of them. The library,
// the host's driver stand-in, the tools' readers of a record and the search
// for a panel's record all take the record's shape and its acceptance rule
// from here.
#ifndef QUILLON_TUNING_DEVICE_RECORD_H
#define QUILLON_TUNING_DEVICE_RECORD_H

#include <cstdint>

#include "filter/table_shape.h"

// The driver's record is fixed at three weight rows of four weights and
// three thresholds; the start-up copies them into tables of that shape.
constexpr int RECORD_WEIGHT_ROWS = 3;
constexpr int RECORD_ROW_WEIGHTS = 4;
constexpr int RECORD_THRESHOLD_COUNT = 3;
static_assert(RECORD_WEIGHT_ROWS == SPEED_CLASSES && RECORD_ROW_WEIGHTS == WEIGHTS_PER_ROW &&
                  RECORD_THRESHOLD_COUNT == SPEED_CLASSES,
              "the record holds one weight row and one threshold per speed class");

// Where each field stands in the record, counted in 32-bit fields.
constexpr int RECORD_ENABLE = 0;   // 1 switches the filter on; any other value leaves it passive
constexpr int RECORD_DENSITY = 1;  // the panel's pixel density, in pixels per cm
constexpr int RECORD_WEIGHTS = 2;  // the weight rows, row by row, each weight in whole percent
constexpr int RECORD_THRESHOLDS =
    RECORD_WEIGHTS + RECORD_WEIGHT_ROWS * RECORD_ROW_WEIGHTS;  // the speed thresholds, in cm/s
constexpr int RECORD_FIELDS = RECORD_THRESHOLDS + RECORD_THRESHOLD_COUNT;
// Each field is a little-endian 32-bit integer.
constexpr int RECORD_BYTES = 4 * RECORD_FIELDS;
static_assert(RECORD_FIELDS == 17 && RECORD_BYTES == 68, "the driver's record has 17 fields");

// Weight j of row `row`, and threshold k.
constexpr int record_weight_at(int row, int j) {
    return RECORD_WEIGHTS + RECORD_ROW_WEIGHTS * row + j;
}
constexpr int record_threshold_at(int k) {
    return RECORD_THRESHOLDS + k;
}

// What the start-up takes: nothing at all unless enable is 1; then each
// weight row whose four percentages sum to 100 (as a wrapping 32-bit sum),
// and the thresholds only when they rise strictly as unsigned numbers.
inline bool record_enables(int32_t enable) {
    return enable == 1;
}

inline bool weight_row_accepted(const int32_t row[RECORD_ROW_WEIGHTS]) {
    uint32_t sum = 0;
    for (int j = 0; j < RECORD_ROW_WEIGHTS; ++j) {
        sum += static_cast<uint32_t>(row[j]);
    }
    return sum == 100u;
}

inline bool thresholds_accepted(const int32_t thresholds[RECORD_THRESHOLD_COUNT]) {
    for (int k = 1; k < RECORD_THRESHOLD_COUNT; ++k) {
        if (!(static_cast<uint32_t>(thresholds[k - 1]) < static_cast<uint32_t>(thresholds[k]))) {
            return false;
        }
    }
    return true;
}

#endif
