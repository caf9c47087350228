#include "workbench/value_order.h"

#include <algorithm>

namespace workbench {
namespace {

// The keys are sorted a byte at a time from the highest, in place: each
// byte's buckets are counted, the keys swapped into their buckets, and
// each bucket sorted by the next byte. A byte that every key of a bucket
// shares (the sign and most of the exponent, the low bits of whole
// numbers) moves nothing. Buckets of a few keys are sorted by insertion.
constexpr size_t buckets = 256;
constexpr size_t few = 32;

void insertion_sort(uint64_t* keys, size_t count) {
    for (size_t i = 1; i < count; ++i) {
        const uint64_t k = keys[i];
        size_t j = i;
        for (; j > 0 && keys[j - 1] > k; --j) {
            keys[j] = keys[j - 1];
        }
        keys[j] = k;
    }
}

void sort_from(uint64_t* keys, size_t count, unsigned shift) {
    for (;;) {
        if (count < few) {
            insertion_sort(keys, count);
            return;
        }
        size_t size[buckets] = {};
        for (size_t i = 0; i < count; ++i) {
            ++size[(keys[i] >> shift) & (buckets - 1)];
        }
        if (size[(keys[0] >> shift) & (buckets - 1)] == count) {
            // One bucket: on to the next byte without moving a key.
            if (shift == 0) {
                return;
            }
            shift -= 8;
            continue;
        }
        size_t next[buckets];
        size_t end[buckets];
        size_t at = 0;
        for (size_t b = 0; b < buckets; ++b) {
            next[b] = at;
            at += size[b];
            end[b] = at;
        }
        // Each key goes to the next free place of its bucket; the key it
        // displaces goes on to its own, until one belongs where the chain
        // began.
        for (size_t b = 0; b < buckets; ++b) {
            while (next[b] < end[b]) {
                uint64_t k = keys[next[b]];
                size_t d = (k >> shift) & (buckets - 1);
                while (d != b) {
                    std::swap(k, keys[next[d]++]);
                    d = (k >> shift) & (buckets - 1);
                }
                keys[next[b]++] = k;
            }
        }
        if (shift == 0) {
            return;
        }
        for (size_t b = 0, from = 0; b < buckets; from += size[b], ++b) {
            if (size[b] > 1) {
                sort_from(keys + from, size[b], shift - 8);
            }
        }
        return;
    }
}

}  // namespace

void sort_keys(uint64_t* keys, size_t count) {
    if (count > 1) {
        sort_from(keys, count, 56);
    }
}

void sort_keys_by_value(uint64_t* keys, size_t count) {
    std::sort(keys, keys + count,
              [](uint64_t a, uint64_t b) { return value_of_key(a) < value_of_key(b); });
}

}  // namespace workbench
