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
#include "prediction/prediction_history.h"
#include "state/event_state.h"

// The prediction's state lives in the event path's state
// (state/event_state.h).
// Written by setZephyrLevel from any thread: the latency (ms) the prediction
// looks ahead. Whether it runs at all is the gate's GATE_PREDICT.
inline constexpr std::atomic<double>& latency_custom = event_state.latency_custom;

// Moving averages of the prediction, per axis, with the alphas of
// prediction_history.h.
inline constexpr exponential_moving_average (&speed_diff_ema)[AXES] = event_state.speed_diff_ema;
inline constexpr exponential_moving_average (&predict_speed_ema)[AXES] =
    event_state.predict_speed_ema;
inline constexpr exponential_moving_average (&displacement_ema)[AXES] =
    event_state.displacement_ema;

// Per axis: the next slot to fill while below HISTORY_SLOTS; -1 while no
// finger is down, which keeps the prediction out of the event path.
inline constexpr int32_t (&predict_count)[AXES] = event_state.predict_count;
inline constexpr prediction_axis_history (&predict_history)[AXES] = event_state.predict_history;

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
