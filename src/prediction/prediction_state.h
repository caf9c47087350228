// The prediction's state beyond the exported variables of quillon.h: its
// switch and latency, its moving averages, its raw history and fill
// counters, and the resets the touch lifecycle asks for.
#ifndef QUILLON_PREDICTION_STATE_H
#define QUILLON_PREDICTION_STATE_H

#include <atomic>
#include <cstdint>

#include "quillon.h"
#include "shared/event_codes.h"
#include "shared/event_gate.h"
#include "shared/history_ring.h"

// The library's own, not exported: hidden declarations let the event path
// reach it without going through the global offset table.
#pragma GCC visibility push(hidden)
// Written by setZephyrLevel from any thread: the latency (ms) the prediction
// looks ahead. Whether it runs at all is the gate's GATE_PREDICT.
extern std::atomic<double> latency_custom;

// Moving averages of the prediction, per axis.
extern exponential_moving_average speed_diff_ema[AXES];
extern exponential_moving_average predict_speed_ema[AXES];
extern exponential_moving_average displacement_ema[AXES];

// Per axis: the next slot to fill while below HISTORY_SLOTS; -1 while no
// finger is down, which keeps the prediction out of the event path.
extern int32_t predict_count[AXES];
// An axis's raw samples as the prediction received them (slot 0 the
// oldest, slot 3 the newest), and the limited speeds of the three intervals
// that end at its newest sample, oldest first, as its last predicted sample
// measured them: intervals 0, 1 and 2 of the next one. The carried speeds
// stand while `carried` is 1 (then the history is full): from an untraced
// predicted sample to the next traced one, fill or clear of the history.
struct prediction_axis_history {
    history_ring<input_event> raw;
    float carried_speed[3];
    uint32_t carried;
};
extern prediction_axis_history predict_history[AXES];
#pragma GCC visibility pop

// 1 while the prediction is switched on (zephyr_enable), else 0.
inline uint8_t zephyr_enabled() {
    return (gate_word() & GATE_PREDICT) != 0 ? 1 : 0;
}

// The window size a stroke starts with, the only one at which the speed
// window runs; a window that runs too fast makes it smaller.
constexpr int32_t FULL_WINDOW_SIZE = 3;

// The limits derived from a pixel density: 0.5 cm as the largest predicted
// distance and 20 cm/s as the starting peak speed, both axes.
void set_prediction_limits(int32_t density);

// Every reset: the speed window and the moving averages start afresh.
void prediction_window_reset();
// Touch-down and touch-up: the limits from the current density, and no peak
// or displacement carried over from the previous stroke.
void prediction_stroke_reset();

// Touch-down: both axes start filling at slot 0; the history stays.
void prediction_start_filling();
// Touch-up or a further contact: the prediction stops and its history is
// cleared.
void prediction_stop();

#if defined(QUILLON_HOST_RESET)
// Host builds only: every variable of the prediction as at load, its limits
// derived from the density in force (reset the density first).
void prediction_state_load_reset();
#endif

#endif
