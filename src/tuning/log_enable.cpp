// The debug-trace switch.
#include "log/log.h"
#include "log/messages.h"
#include "tuning/tuning_rules.h"

void setQuillonLogEnable(int32_t enable) {
    // Only the low 8 bits count, so -256 clears the gate and -1 sets it.
    if (trace_switch_byte(enable) != 0) {
        gate_set(GATE_TRACE);
    } else {
        gate_clear(GATE_TRACE);
    }
    QERROR(MSG_LOG_ENABLE, enable);
}
