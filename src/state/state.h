// Process-wide state of the library: tuning tables, switches, per-axis
// counters and histories, and the prediction's moving averages. Everything
// lives from load to unload; nothing is allocated.
#ifndef QUILLON_STATE_H
#define QUILLON_STATE_H

#include <atomic>
#include <cstdint>

#include "quillon.h"

// Event types and codes the library looks at.
enum : uint16_t {
    EVENT_TYPE_KEY = 1,
    EVENT_TYPE_ABS = 3,
    CODE_TRACKING_ID = 57,
    CODE_POSITION_X = 53,
    CODE_POSITION_Y = 54,
    CODE_BTN_TOUCH = 330,
};

enum { AXIS_X = 0, AXIS_Y = 1 };

// The part of a history slot that belongs to one axis.
struct axis_sample {
    input_event event;  // the sample as its owner emitted it
    int32_t valid;      // 1 when the slot holds a sample of this axis
};

// One slot of a four-slot sample history. The two axes are independent.
struct history_slot {
    axis_sample sample[2];
    input_event raw[2];  // the sample exactly as its owner received it
};

enum { HISTORY_SLOTS = 4 };

// Bit k set when slot k of `history` holds a sample of the axis.
inline uint32_t history_fill_flags(const history_slot history[HISTORY_SLOTS], int axis) {
    uint32_t flags = 0;
    for (int k = 0; k < HISTORY_SLOTS; ++k) {
        if (history[k].sample[axis].valid == 1) {
            flags |= 1u << k;
        }
    }
    return flags;
}

// Tuning of the position filter. velocity and w_velocity are replaced by
// setQuillonPara on any thread; both writers hold filterara_lock and bump
// filter_tables_generation afterwards (see filter_tables.h).
extern int32_t touch_pixel_density;
extern int32_t velocity[3];
extern float w_velocity[3][4];
extern int32_t default_velocity[3];
extern float default_w_velocity[3][4];
extern std::atomic<uint32_t> filter_tables_generation;

// Prediction level and switches; written by the tuning calls from any thread.
extern std::atomic<double> latency_custom;
extern std::atomic<uint8_t> zephyr_enable;
extern std::atomic<uint8_t> log_enable;

// Moving averages of the prediction, per axis.
extern exponential_moving_average speed_diff_ema[2];
extern exponential_moving_average predict_speed_ema[2];
extern exponential_moving_average displacement_ema[2];

// Slot counters and start-up flags.
extern int32_t filter_count[2];
extern int32_t predict_count[2];
extern int32_t filter_initialized;
extern int32_t filter_support;

// Sample histories; slot 0 is the oldest, slot 3 the newest.
extern history_slot filter_history[HISTORY_SLOTS];
extern history_slot predict_history[HISTORY_SLOTS];

// The prediction limits derived from a pixel density: 0.5 cm as the largest
// predicted distance and 20 cm/s as the starting peak speed, both axes.
void set_prediction_limits(int32_t density);

#endif
