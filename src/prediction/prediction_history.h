// The prediction's per-axis raw history, and the alphas of its moving
// averages.
#ifndef QUILLON_PREDICTION_HISTORY_H
#define QUILLON_PREDICTION_HISTORY_H

#include <cstdint>

#include "quillon.h"
#include "shared/history_ring.h"

// An axis's raw samples as the prediction received them (slot 0 the
// oldest, slot 3 the newest), and the limited speeds of the three intervals
// that end at its newest sample, oldest first, as its last predicted sample
// measured them: intervals 0, 1 and 2 of the next one. The carried speeds
// stand while `carried` is not 0 (then the history is full and the axis's
// speed and displacement averages are started): from an untraced predicted
// sample to the next traced one, reset of the averages, fill or clear of
// the history.
struct prediction_axis_history {
    history_ring<input_event> raw;
    float carried_speed[3];
    uint32_t carried;  // 0, or how the next sample reaches the exported variables
};

// The values of `carried` while the speeds stand: the exported variables
// are reached at their place in the event path's state, or by symbol (the
// program holds copies of its own of them, see prediction_exports.h).
enum : uint32_t { CARRIED_IN_STATE = 1, CARRIED_BY_SYMBOL = 2 };

// The alphas of the prediction's moving averages, fixed at load.
constexpr double SPEED_DIFF_EMA_ALPHA = 0.7;
constexpr double PREDICT_SPEED_EMA_ALPHA = 0.7;
constexpr double DISPLACEMENT_EMA_ALPHA = 0.5;

#endif
