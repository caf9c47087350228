#include "shared/density.h"

int32_t touch_pixel_density = 146;

#if defined(QUILLON_HOST_RESET)
#include "reset/load_time_copy.h"

namespace {
const load_time_copies load_state(touch_pixel_density);
}  // namespace

void density_load_reset() {
    load_state.restore();
}
#endif
