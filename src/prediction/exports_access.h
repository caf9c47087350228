// The two ways the prediction reaches its exported variables (see
// prediction_exports.h): by symbol, or at their place in the event path's
// state. The stages shared by both kinds of sample take a prediction_vars,
// which names each variable either way.
#ifndef QUILLON_PREDICTION_EXPORTS_ACCESS_H
#define QUILLON_PREDICTION_EXPORTS_ACCESS_H

#include "prediction/prediction_exports.h"
#include "quillon.h"
#include "state/event_state.h"

// The exported variables and the speed window's running averages, as one
// sample's stages reach them. Built where the stages are inlined, so that
// the references fold into addresses and nothing of it is stored.
struct prediction_vars {
#define QUILLON_VAR_REFERENCE(name) decltype(prediction_exports::name)& name;
    QUILLON_PREDICTION_EXPORTS(QUILLON_VAR_REFERENCE)
#undef QUILLON_VAR_REFERENCE
    exponential_moving_average (&speed_diff_ema)[AXES];
};

// Through the symbols: the live copy, wherever the program's linking put it.
inline prediction_vars vars_by_symbol() {
#define QUILLON_BY_SYMBOL(name) ::name,
    return {QUILLON_PREDICTION_EXPORTS(QUILLON_BY_SYMBOL) event_state.speed_diff_ema};
#undef QUILLON_BY_SYMBOL
}

// At their place in `state` (the event path's state), from its address:
// the live copy only while exports_in_place().
inline prediction_vars vars_in(event_path_state& state) {
#define QUILLON_IN_STATE(name) state.prediction_exported.name,
    return {QUILLON_PREDICTION_EXPORTS(QUILLON_IN_STATE) state.speed_diff_ema};
#undef QUILLON_IN_STATE
}

// Whether every exported variable's symbol names its field in the state,
// as found at load: no copy of the program's own is live.
inline bool exports_in_place() {
    return event_state.exports_in_place != 0;
}

#endif
