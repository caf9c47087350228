// A table that remembers what was worked out for a key, with no eviction:
// once a key is in, every later lookup of it finds it. The library writes
// its messages with literal format strings (and literal stage names), so a
// message's pointers are a lasting key for what the replay does with it.
//
// Open addressing with linear probing over a fixed power of two of slots,
// filled to half at most; keys beyond that are worked out on every lookup.
#ifndef QUILLON_REPLAY_CORE_LOOKUP_TABLE_H
#define QUILLON_REPLAY_CORE_LOOKUP_TABLE_H

#include <cstddef>
#include <cstdint>

namespace replay {

// Mixes a pointer-sized word into a slot index (the low bits of literal
// addresses say little).
inline size_t mix_word(uintptr_t word) {
    return static_cast<size_t>((static_cast<uint64_t>(word) * 0x9e3779b97f4a7c15ull) >> 32);
}

template <typename Key, typename Value, size_t Slots>
class lookup_table {
    static_assert(Slots >= 2 && (Slots & (Slots - 1)) == 0, "a power of two of slots");

public:
    // Constant-initialised: a table of static storage needs no guard.
    constexpr lookup_table() = default;

    // The value kept for `key`, made with `make()` the first time it is
    // looked up. `hash` must be the same for equal keys.
    template <typename Make>
    const Value& find(const Key& key, size_t hash, Make make) {
        for (size_t i = hash & (Slots - 1);; i = (i + 1) & (Slots - 1)) {
            slot& s = slots_[i];
            if (!s.used) {
                if (used_ >= Slots / 2) {
                    break;
                }
                s.used = true;
                s.key = key;
                s.value = make();
                ++used_;
                return s.value;
            }
            if (s.key == key) {
                return s.value;
            }
        }
        overflow_ = make();
        return overflow_;
    }

    size_t size() const { return used_; }

private:
    struct slot {
        bool used = false;
        Key key{};
        Value value{};
    };
    slot slots_[Slots] = {};
    size_t used_ = 0;
    Value overflow_{};
};

}  // namespace replay

#endif
