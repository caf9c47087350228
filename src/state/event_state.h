// The state the event path reads and writes on every event, in one record
// reached from one base address: on the 32-bit target each separate
// variable costs a literal and an address computation per use, the fields
// of one record a single load from a base held in a register. Each module
// names its own fields through references in its own header (the filter
// its history and counters, the prediction its history, averages and
// limits, the density, the gate) and keeps owning them; the record only
// places them side by side. The prediction's exported variables are here
// too, each exported symbol naming its field; as a program may hold a copy
// of its own of them, which is then the live one, the library reaches them
// from here only after finding at load that it holds none
// (prediction/prediction_exports.h).
#ifndef QUILLON_STATE_EVENT_STATE_H
#define QUILLON_STATE_EVENT_STATE_H

#include <atomic>
#include <cstdint>

#include "arith/reciprocal.h"
#include "filter/filter_history.h"
#include "filter/filter_tables_record.h"
#include "prediction/density_limits_record.h"
#include "prediction/prediction_exports.h"
#include "prediction/prediction_history.h"
#include "quillon.h"
#include "shared/event_codes.h"

struct event_path_state {
    // shared/event_gate.h
    std::atomic<uint32_t> gate;
    // shared/density.h
    int32_t touch_pixel_density;
    int32_reciprocal touch_pixel_density_reciprocal;
    // prediction/prediction_exports.h: early in the record, so that every
    // field is within reach of a single-precision load's offset from the
    // base.
    prediction_exports prediction_exported;
    // 1 when every exported variable's symbol names its field in
    // prediction_exported, else 0; set at load.
    uint32_t exports_in_place;
    // filter/filter_state.h, prediction/prediction_state.h
    int32_t filter_count[AXES];
    int32_t predict_count[AXES];
    // prediction/density_limits.h
    prediction_density_limits density_limits;
    // prediction/prediction_state.h
    std::atomic<double> latency_custom;
    exponential_moving_average speed_diff_ema[AXES];
    exponential_moving_average predict_speed_ema[AXES];
    exponential_moving_average displacement_ema[AXES];
    // filter/filter_tables.h
    filter_tables filter_tables_copy;
    uint32_t filter_tables_copy_generation;
    std::atomic<uint32_t> filter_tables_generation;
    // filter/filter_state.h
    filter_axis_history filter_history[AXES];
    // prediction/prediction_state.h
    prediction_axis_history predict_history[AXES];
};

// The library's own, not exported: a hidden declaration lets the event path
// reach it without going through the global offset table.
#pragma GCC visibility push(hidden)
extern event_path_state event_state;
#pragma GCC visibility pop

// The event path's state, its address a value the compiler cannot take
// apart: every field used is then reached from the one register that holds
// it, where the address of each would otherwise be formed anew from the
// program counter on the 32-bit target, two instructions each time. The
// compiler cannot tell that it is event_state and takes it for possibly
// any object, so it may stand beside the state's own names; a path gains
// where it reaches everything through it.
inline event_path_state& state_in_register() {
    event_path_state* state = &event_state;
    asm("" : "+r"(state));
    return *state;
}

#endif
