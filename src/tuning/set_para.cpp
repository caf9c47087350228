#include "log/log.h"
#include "state/state.h"

// Placeholder until the tuning of the filter tables lands.
void setQuillonPara(const int32_t* new_velocity, const float* new_w_velocity, int32_t phase,
                    int32_t pointCount) {
    (void)new_velocity;
    (void)new_w_velocity;
    (void)phase;
    (void)pointCount;
}
