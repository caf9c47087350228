#include "log/log.h"

std::atomic<uint8_t> log_enable{0};
