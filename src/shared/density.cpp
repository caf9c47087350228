#include "shared/density.h"

int32_t touch_pixel_density = 146;
