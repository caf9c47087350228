// The prediction's exported variables (quillon.h) and the two ways the
// library reaches them.
//
// Their storage is a record in the event path's state (state/event_state.h),
// and each exported symbol names its field there (state/event_state.cpp):
// the names, types, sizes and initial values stay those callers link
// against. A program may still hold a copy of its own of any of them (a
// copy relocation), which is then the live one; the library finds that out
// once, at load:
//
// - by symbol (vars_by_symbol(), exports_access.h, or the names of
//   quillon.h), the live copy whatever the program's linking made of it:
//   the traced path, the first samples of a stroke, the resets and the
//   tuning calls;
// - at their fields, from the base address of the state the path holds in
//   a register (vars_in(state_in_register())): only the predicted samples
//   with carried speeds, which the library takes only while
//   exports_in_place() holds.
//
// Nothing reads or writes a field of this record through the name
// event_state: the compiler would take the field and the symbol for two
// objects.
#ifndef QUILLON_PREDICTION_EXPORTS_H
#define QUILLON_PREDICTION_EXPORTS_H

#include <cstdint>

#include "quillon.h"

// The exported variables with their initial values, in the order of
// quillon.h. MAX_PREDICTED_DISTANCE and max_speed_so_far are derived from
// the density when the library is loaded (prediction_state.cpp).
struct prediction_exports {
    float window_weight[4] = {0.05f, 0.05f, 0.1f, 0.8f};
    float window_size_speed_limit[2] = {30.0f, 25.0f};
    int32_t window_counter_limit = 10;
    float M_BOUND = 1000.0f;

    int32_t window_size[2] = {3, 3};
    int32_t window_counter[2] = {0, 0};
    int32_t start[2] = {1, 1};
    int32_t window[2] = {0, 0};
    float init_speed_window[2] = {0.0f, 0.0f};
    float now_window_rspeed[2] = {0.0f, 0.0f};
    float pre_window_rspeed[2] = {0.0f, 0.0f};
    float speed_diff[2] = {0.0f, 0.0f};
    float pspeed_diff[2] = {0.0f, 0.0f};
    float max_speed_so_far[2] = {0.0f, 0.0f};
    int32_t MAX_PREDICTED_DISTANCE[2] = {0, 0};
    int32_t adj_max_d_flag[2] = {0, 0};
    float aaaaa[2] = {0.0f, 0.0f};
    int32_t pre_event_value[2] = {0, 0};
};

// Lists every exported variable of the record: X(name) for each.
#define QUILLON_PREDICTION_EXPORTS(X) \
    X(window_weight)                  \
    X(window_size_speed_limit)        \
    X(window_counter_limit)           \
    X(M_BOUND)                        \
    X(window_size)                    \
    X(window_counter)                 \
    X(start)                          \
    X(window)                         \
    X(init_speed_window)              \
    X(now_window_rspeed)              \
    X(pre_window_rspeed)              \
    X(speed_diff)                     \
    X(pspeed_diff)                    \
    X(max_speed_so_far)               \
    X(MAX_PREDICTED_DISTANCE)         \
    X(adj_max_d_flag)                 \
    X(aaaaa)                          \
    X(pre_event_value)

#endif
