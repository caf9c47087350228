#include "state/event_state.h"

#include <cstddef>

#include "shared/event_gate.h"

// Constant-initialised: every field has its load-time value before any code
// of the library runs (the density's limits are derived by a constructor,
// prediction/density_limits.cpp).
event_path_state event_state = {
    {GATE_UNSTARTED},
    146,
    reciprocal_of(146),
    {},
    0,
    {-1, -1},
    {-1, -1},
    {},
    {30.0},
    {{0, SPEED_DIFF_EMA_ALPHA, 0.0}, {0, SPEED_DIFF_EMA_ALPHA, 0.0}},
    {{0, PREDICT_SPEED_EMA_ALPHA, 0.0}, {0, PREDICT_SPEED_EMA_ALPHA, 0.0}},
    {{0, DISPLACEMENT_EMA_ALPHA, 0.0}, {0, DISPLACEMENT_EMA_ALPHA, 0.0}},
    // Taken at load: the tables change only through change_filter_tables,
    // which counts every change.
    load_time_tables(),
    0,
    {0},
    {},
    {},
};

namespace {

// Defines each of the prediction's exported symbols (quillon.h) as its
// field of the record, a data object of the field's size; here, as the
// assembler resolves a symbol set to an address only within the unit that
// defines the record. The statements emit no instruction: run at load, the
// function does nothing, and a coverage count sees its lines reached.
__attribute__((constructor)) void define_prediction_export_symbols() {
#define QUILLON_DEFINE_SYMBOL(name)                                                            \
    asm(".globl " #name "\n\t.type " #name ", %%object\n\t.size " #name ", %c1\n\t.set " #name \
        ", event_state + %c0"                                                                  \
        :                                                                                      \
        : "i"(offsetof(event_path_state, prediction_exported) +                                \
              offsetof(prediction_exports, name)),                                             \
          "i"(sizeof(prediction_exports::name)));
    QUILLON_PREDICTION_EXPORTS(QUILLON_DEFINE_SYMBOL)
#undef QUILLON_DEFINE_SYMBOL
}

}  // namespace
