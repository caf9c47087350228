// The velocity-classed position filter of X and Y coordinate events.
#ifndef QUILLON_POSITION_FILTER_H
#define QUILLON_POSITION_FILTER_H

#include "quillon.h"

// Replaces event->value of a code 53 or 54 event by the filtered coordinate;
// any other event is left alone. Traced: the copy that writes the traces.
template <bool Traced>
void touch_position_filter(input_event* event);

#endif
