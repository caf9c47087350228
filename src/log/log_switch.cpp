#include "log/log.h"

std::atomic<uint8_t> log_enable{0};

#if defined(QUILLON_HOST_RESET)
void log_switch_load_reset() {
    log_enable.store(0, std::memory_order_relaxed);
}
#endif
