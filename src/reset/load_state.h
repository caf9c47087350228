// Host builds only: puts the whole library back into the state it had when
// it was loaded, start-up not yet attempted, so that a test or a fuzzer can
// run many streams in one process and each one sees a freshly loaded
// library. Each module resets its own state through its own reset; this
// calls them all. Not for the event path, and not thread-safe: no other
// call of the library may run meanwhile. The platform stand-ins (touch
// driver, properties, log sink) are the caller's. Header-only, so that the
// device build has nothing of it to compile.
#ifndef QUILLON_RESET_LOAD_STATE_H
#define QUILLON_RESET_LOAD_STATE_H

#if defined(QUILLON_HOST_RESET)

#include "filter/filter_state.h"
#include "filter/filter_tables.h"
#include "log/log.h"
#include "pipeline/startup.h"
#include "prediction/prediction_state.h"
#include "shared/density.h"

inline void reset_library_to_load_state() {
    startup_load_reset();
    log_switch_load_reset();
    filter_tables_load_reset();
    filter_state_load_reset();
    // The prediction's limits derive from the density, as at load.
    density_load_reset();
    prediction_state_load_reset();
}

#endif

#endif
