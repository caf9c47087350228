// The two switches among the exported tuning calls: the prediction level,
// which switches the prediction and chooses its latency, and the debug
// traces.
#include "log/log.h"
#include "log/messages.h"
#include "prediction/prediction_state.h"
#include "tuning/tuning_rules.h"

void setZephyrLevel(int32_t level) {
    // Level taken as unsigned: 1, 2, 3 give 30, 20, 10 ms; every other level
    // but 0 (negative ones included) gives 10 ms; 0 only switches off.
    const uint32_t chosen = static_cast<uint32_t>(level);
    if (chosen == 0) {
        gate_clear(GATE_PREDICT);
    } else {
        double latency = 10.0;
        if (chosen == 1) {
            latency = 30.0;
        } else if (chosen == 2) {
            latency = 20.0;
        }
        // The latency is in place before the prediction is switched on.
        latency_custom.store(latency, std::memory_order_relaxed);
        gate_set(GATE_PREDICT, std::memory_order_release);
    }
    QERROR(MSG_ZEPHYR_LEVEL, latency_custom.load(std::memory_order_relaxed), zephyr_enabled(),
           level);
}

void setQuillonLogEnable(int32_t enable) {
    if (trace_switch_byte(enable) != 0) {
        gate_set(GATE_TRACE);
    } else {
        gate_clear(GATE_TRACE);
    }
    QERROR(MSG_LOG_ENABLE, enable);
}
