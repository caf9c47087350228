/*
 * Turns tracing off by clearing only the gate's trace bit.
 */
#include "log/log.h"

#if defined(QUILLON_HOST_RESET)
void log_switch_load_reset() {
    gate_load_reset(GATE_TRACE, 0u);
}
#endif
