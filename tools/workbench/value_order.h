// Doubles put in ascending order by their bits (a radix sort of keys made
// of them), for the value pool's summaries: the order a comparison sort
// gives, to the bit, wherever that order is unique.
//
// It is unique unless the values hold a NaN (which compares with nothing)
// or a zero of each sign (which compare equal but differ in their bits):
// then a comparison sort leaves them in an order of its own making, which
// the pool's figures can tell (a percentile or the maximum of -0.0 or
// 0.0). Such values are flagged by `order_is_open` and sorted the old way.
#ifndef QUILLON_WORKBENCH_VALUE_ORDER_H
#define QUILLON_WORKBENCH_VALUE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace workbench {

// A double's bits as a key whose unsigned order is the values' order: a
// negative value with every bit flipped, any other with its sign bit set.
// -0.0 comes just before 0.0, NaNs beyond the infinities.
inline uint64_t order_key(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint64_t sign = uint64_t{1} << 63;
    return (bits & sign) != 0 ? ~bits : bits | sign;
}

inline double value_of_key(uint64_t key) {
    const uint64_t sign = uint64_t{1} << 63;
    const uint64_t bits = (key & sign) != 0 ? key & ~sign : ~key;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// True for a NaN and for -0.0: values whose place among the others a
// comparison sort does not fix.
inline bool order_is_open(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint64_t sign = uint64_t{1} << 63;
    const uint64_t infinity = uint64_t{0x7ff} << 52;
    return bits == sign || (bits & ~sign) > infinity;
}

// Sorts the keys ascending, in place: the values' order when none of them
// is open (see above).
void sort_keys(uint64_t* keys, size_t count);

// Sorts the keys as a comparison sort of their values does, to the bit:
// for values whose place is open.
void sort_keys_by_value(uint64_t* keys, size_t count);

}  // namespace workbench

#endif
