#include "reset/load_state.h"

#if defined(QUILLON_HOST_RESET)

#include "filter/filter_state.h"
#include "filter/filter_tables.h"
#include "log/log.h"
#include "pipeline/startup.h"
#include "prediction/prediction_state.h"
#include "shared/density.h"

void reset_library_to_load_state() {
    startup_load_reset();
    log_switch_load_reset();
    filter_tables_load_reset();
    filter_state_load_reset();
    // The prediction's limits derive from the density, as at load.
    density_load_reset();
    prediction_state_load_reset();
}

#endif
