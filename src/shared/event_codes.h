// Event types and codes the library looks at, from the kernel's own list,
// and the axis a coordinate code stands for.
#ifndef QUILLON_SHARED_EVENT_CODES_H
#define QUILLON_SHARED_EVENT_CODES_H

#include <linux/input-event-codes.h>

#include <cstdint>

// Per-axis arrays are indexed by these, X first.
enum { AXIS_X = 0, AXIS_Y = 1, AXES = 2 };

// The axis of an ABS_MT_POSITION_X or ABS_MT_POSITION_Y code, whatever the
// event's type; false for every other code.
inline bool axis_of_code(uint16_t code, int* axis) {
    if (code == ABS_MT_POSITION_X) {
        *axis = AXIS_X;
        return true;
    }
    if (code == ABS_MT_POSITION_Y) {
        *axis = AXIS_Y;
        return true;
    }
    return false;
}

#endif
