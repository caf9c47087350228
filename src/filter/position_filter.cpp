#include "filter/position_filter.h"

// Placeholder until the filter lands: events pass unchanged.
void touch_position_filter(input_event* event) {
    (void)event;
}
