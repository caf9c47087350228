#include "shared/event_gate.h"

// At load: the start-up still to come, traces and prediction off, no finger.
std::atomic<uint32_t> event_gate{GATE_UNSTARTED};
