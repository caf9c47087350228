// The velocity-classed position filter of X and Y coordinate events.
#ifndef QUILLON_POSITION_FILTER_H
#define QUILLON_POSITION_FILTER_H

#include "filter/filter_state.h"
#include "quillon.h"
#include "shared/event_codes.h"

// Filters a coordinate event of `axis`, whose history is `h`. Traced: the
// copy that writes the traces.
template <bool Traced>
void filter_coordinate(int axis, filter_axis_history& h, input_event* event);

// Replaces event->value of a code 53 or 54 event by the filtered coordinate;
// any other event is left alone, at the cost of one test.
template <bool Traced>
inline void touch_position_filter(input_event* event) {
    int axis;
    if (axis_of_code(event->code, &axis)) {
        filter_coordinate<Traced>(axis, filter_history[axis], event);
    }
}

#endif
