// The debug-trace switch.
#include "log/log.h"
#include "state/state.h"

void setQuillonLogEnable(int32_t enable) {
    log_enable.store(static_cast<uint8_t>(static_cast<uint32_t>(enable) & 0xFFu),
                     std::memory_order_relaxed);
    QERROR("setQuillon LOG Enable prameter: %d", enable);
}
