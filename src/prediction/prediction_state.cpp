// Definitions, initial values and resets of the prediction's state.
#include "prediction/prediction_state.h"

#include <cstdint>
#include <cstring>

#include "arith/convert.h"
#include "prediction/density_limits.h"
#include "prediction/exports_access.h"
#include "shared/density.h"

// The exported variables live in the event path's state, with their
// initial values (prediction_exports.h); everything here reaches them by
// symbol.

namespace {

void set_counters(int32_t value) {
    for (int axis = 0; axis < AXES; ++axis) {
        predict_count[axis] = value;
    }
}

}  // namespace

void set_prediction_limits(int32_t density) {
    // d * 0.5 is exact in double; truncated toward zero.
    const int32_t distance = double_to_int32(static_cast<double>(density) * 0.5);
    // (d * 20) / 1000, both steps in single precision.
    const float speed = (static_cast<float>(density) * 20.0f) / 1000.0f;
    for (int axis = 0; axis < AXES; ++axis) {
        MAX_PREDICTED_DISTANCE[axis] = distance;
        max_speed_so_far[axis] = speed;
    }
}

void prediction_window_reset() {
    for (int axis = 0; axis < AXES; ++axis) {
        speed_diff_ema[axis].started = 0;
        predict_speed_ema[axis].started = 0;
        displacement_ema[axis].started = 0;
        window[axis] = 0;
        window_size[axis] = FULL_WINDOW_SIZE;
        window_counter[axis] = 0;
        start[axis] = 1;
        init_speed_window[axis] = 0.0f;
        speed_diff[axis] = 0.0f;
        pspeed_diff[axis] = 0.0f;
        // The averages start afresh: the next sample measures its speeds
        // from the history, and steps them before any carries speeds over.
        predict_history[axis].carried = 0;
    }
}

void prediction_stroke_reset() {
    set_prediction_limits(touch_pixel_density);
    for (int axis = 0; axis < AXES; ++axis) {
        adj_max_d_flag[axis] = 0;
        aaaaa[axis] = 0.0f;
    }
}

void prediction_start_filling() {
    set_counters(0);
}

void prediction_stop() {
    set_counters(-1);
    std::memset(predict_history, 0, sizeof predict_history);
}

namespace {

// The address of a variable as the dynamic linker resolved it, never as the
// compiler would fold two objects it takes for distinct.
template <typename T>
uintptr_t resolved_address(T& variable) {
    const void* address = &variable;
    asm("" : "+r"(address));
    return reinterpret_cast<uintptr_t>(address);
}

}  // namespace

// Runs once when the library is loaded, before any exported call: the
// limits of the load-time density, and whether the program holds a copy of
// its own of any exported variable (a symbol that does not name its field).
__attribute__((constructor)) static void init_prediction_limits() {
    set_prediction_limits(touch_pixel_density);
    uintptr_t differs = 0;
#define QUILLON_COMPARE_PLACE(name) \
    differs |= resolved_address(::name) ^ resolved_address(event_state.prediction_exported.name);
    QUILLON_PREDICTION_EXPORTS(QUILLON_COMPARE_PLACE)
#undef QUILLON_COMPARE_PLACE
    event_state.exports_in_place = static_cast<uint32_t>(differs == 0);
}

#if defined(QUILLON_HOST_RESET)
#include "reset/load_time_copy.h"

namespace {
// The limits are not kept: the constructor above derives them, and the
// reset derives them again.
const load_time_copies load_state(window_weight, window_size_speed_limit, window_counter_limit,
                                  M_BOUND, start, window_size, window, window_counter,
                                  now_window_rspeed, pre_window_rspeed, init_speed_window,
                                  speed_diff, pspeed_diff, adj_max_d_flag, aaaaa, pre_event_value,
                                  speed_diff_ema, predict_speed_ema, displacement_ema,
                                  predict_count, predict_history);
}  // namespace

void prediction_state_load_reset() {
    load_state.restore();
    latency_custom.store(30.0, std::memory_order_relaxed);
    gate_load_reset(GATE_PREDICT | GATE_GESTURE, 0u);
    set_prediction_limits(touch_pixel_density);
    refresh_density_limits(touch_pixel_density);
}
#endif
