// The four-slot sample history that the prediction and the position filter
// each keep, one slot per sample, the two axes side by side.
#ifndef QUILLON_SHARED_HISTORY_H
#define QUILLON_SHARED_HISTORY_H

#include <cstdint>

#include "quillon.h"
#include "shared/event_codes.h"

// The part of a history slot that belongs to one axis.
struct axis_sample {
    input_event event;  // the sample as its owner emitted it
    int32_t valid;      // 1 when the slot holds a sample of this axis
};

// One slot of a four-slot sample history. The two axes are independent.
struct history_slot {
    axis_sample sample[AXES];
    input_event received[AXES];  // the sample exactly as its owner received it
};

enum { HISTORY_SLOTS = 4 };

// Bit k set when slot k of `history` holds a sample of the axis.
inline uint32_t history_fill_flags(const history_slot history[HISTORY_SLOTS], int axis) {
    uint32_t flags = 0;
    for (int k = 0; k < HISTORY_SLOTS; ++k) {
        if (history[k].sample[axis].valid == 1) {
            flags |= 1u << k;
        }
    }
    return flags;
}

// Every slot of the axis holds a sample.
constexpr uint32_t HISTORY_FULL = (1u << HISTORY_SLOTS) - 1u;

#endif
