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

    // The value kept for `key`, made with `make(key)` the first time it is
    // looked up. `hash` must be the same for equal keys.
    template <typename Make>
    const Value& find(const Key& key, size_t hash, Make make) {
        if (const Value* value = kept(key, hash)) {
            return *value;
        }
        return add(key, hash, make);
    }

    // The value kept for `key`; null when there is none yet.
    const Value* kept(const Key& key, size_t hash) const {
        for (size_t i = hash & (Slots - 1);; i = (i + 1) & (Slots - 1)) {
            const slot& s = slots_[i];
            if (!s.used) {
                return nullptr;
            }
            if (s.key == key) {
                return &s.value;
            }
        }
    }

    size_t size() const { return used_; }

private:
    // A key not in the table: out of line, as few lookups come here.
    template <typename Make>
    __attribute__((noinline)) const Value& add(const Key& key, size_t hash, Make& make) {
        if (used_ >= Slots / 2) {
            overflow_ = make(key);
            return overflow_;
        }
        size_t i = hash & (Slots - 1);
        while (slots_[i].used) {
            i = (i + 1) & (Slots - 1);
        }
        slot& s = slots_[i];
        s.used = true;
        s.key = key;
        s.value = make(key);
        ++used_;
        return s.value;
    }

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
