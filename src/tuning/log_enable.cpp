// The debug-trace switch.
#include "log/log.h"
#include "tuning/tuning_rules.h"

void setQuillonLogEnable(int32_t enable) {
    log_enable.store(trace_switch_byte(enable), std::memory_order_relaxed);
    QERROR("setQuillon LOG Enable prameter: %d", enable);
}
