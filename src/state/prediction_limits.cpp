// The prediction's distance and speed limits, derived from the pixel density
// at load and again at every touch-down and touch-up.
#include "arith/convert.h"
#include "state/state.h"

void set_prediction_limits(int32_t density) {
    // d * 0.5 is exact in double; truncated toward zero.
    const int32_t distance = double_to_int32(static_cast<double>(density) * 0.5);
    // (d * 20) / 1000, both steps in single precision.
    const float speed = (static_cast<float>(density) * 20.0f) / 1000.0f;
    for (int axis = 0; axis < 2; ++axis) {
        MAX_PREDICTED_DISTANCE[axis] = distance;
        max_speed_so_far[axis] = speed;
    }
}

// Runs once when the library is loaded, before any exported call.
__attribute__((constructor)) static void init_prediction_limits() {
    set_prediction_limits(touch_pixel_density);
}
