// The four-slot sample history that the prediction and the position filter
// each keep per axis: a ring of four samples with the ring index of the
// oldest and a mask of the slots that hold a sample. Slot k (0 the oldest,
// 3 the newest) is ring[(oldest + k) % 4]. A history fills slot by slot;
// once full it takes each new sample in place of its oldest, one write and
// an index step instead of sliding three samples down. All bytes zero is the
// empty history, so clearing is a memset.
#ifndef QUILLON_SHARED_HISTORY_RING_H
#define QUILLON_SHARED_HISTORY_RING_H

#include <cstdint>

enum { HISTORY_SLOTS = 4 };

// Every slot holds a sample.
constexpr uint32_t HISTORY_FULL = (1u << HISTORY_SLOTS) - 1u;

template <typename Sample>
struct history_ring {
    Sample ring[HISTORY_SLOTS];
    uint32_t oldest;  // ring index of slot 0
    uint32_t filled;  // bit k set when slot k holds a sample
};

template <typename Sample>
inline Sample& history_slot_at(history_ring<Sample>& h, uint32_t k) {
    return h.ring[(h.oldest + k) % HISTORY_SLOTS];
}

template <typename Sample>
inline const Sample& history_slot_at(const history_ring<Sample>& h, uint32_t k) {
    return h.ring[(h.oldest + k) % HISTORY_SLOTS];
}

// Stores a sample in slot k (0 to 3) and marks the slot filled.
template <typename Sample>
inline void history_fill(history_ring<Sample>& h, uint32_t k, const Sample& s) {
    history_slot_at(h, k) = s;
    h.filled |= 1u << k;
}

// A full history takes `s` as its newest sample and drops its oldest.
template <typename Sample>
inline void history_push(history_ring<Sample>& h, const Sample& s) {
    h.ring[h.oldest] = s;
    h.oldest = (h.oldest + 1) % HISTORY_SLOTS;
}

#endif
