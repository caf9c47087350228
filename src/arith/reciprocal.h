// Signed 32-bit division by a divisor fixed in advance, as a multiply by its
// reciprocal: for a target without a division instruction, where a division
// is a call into the run-time's software routine.
//
// For a divisor d and any int32 dividend n the quotient is n / d truncated
// toward zero, with 0 for d = 0 and INT32_MIN for INT32_MIN / -1 (as
// div_or_zero in arith/int32.h). It is formed from magnitudes: with
// N = |n| (2^31 for INT32_MIN) and D = |d|, the quotient is floor(N / D)
// with the sign of n times the sign of d.
//
// Why floor(N / D) is exact for every N in [0, 2^31]: for D >= 2 let l be
// the least number with D <= 2^l (1 to 31), m = ceil(2^(31 + l) / D) and
// e = m * D - 2^(31 + l), so 0 <= e < D <= 2^l. Then
//   m * N / 2^(31 + l) = N / D + e * N / (D * 2^(31 + l)),
// and e * N <= (2^l - 1) * 2^31 < 2^(31 + l) makes the second term less
// than 1 / D. Writing N = q * D + r with 0 <= r <= D - 1, the sum lies in
// [q, q + (r + 1) / D), below q + 1: its floor is q. m is below 2^32 (for
// D a power of two it is 2^31; otherwise D > 2^(l - 1) keeps 2^(31 + l) / D
// below 2^32 by more than 1), and m * N < 2^63, so the product is exact in
// 64 bits; floor(m * N / 2^(31 + l)) is its upper word shifted right by
// l - 1. D = 1 takes N itself (multiplier 0, N added); d = 0 gives
// multiplier 0 and nothing added, so 0.
#ifndef QUILLON_ARITH_RECIPROCAL_H
#define QUILLON_ARITH_RECIPROCAL_H

#include <cstdint>

struct int32_reciprocal {
    uint32_t multiplier;  // m, below 2^32
    uint32_t add_mask;    // all ones when N itself is the quotient (D = 1), else 0
    uint32_t shift;       // l - 1
    uint32_t sign;        // all ones for a negative divisor, else 0
};

constexpr int32_reciprocal reciprocal_of(int32_t divisor) {
    if (divisor == 0) {
        return {0u, 0u, 0u, 0u};
    }
    const uint32_t sign = divisor < 0 ? ~0u : 0u;
    const uint32_t magnitude =
        divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor);
    if (magnitude == 1u) {
        return {0u, ~0u, 0u, sign};
    }
    uint32_t l = 1;
    while ((uint64_t{1} << l) < magnitude) {
        ++l;
    }
    const uint64_t power = uint64_t{1} << (31 + l);
    const uint64_t multiplier = (power + magnitude - 1) / magnitude;
    return {static_cast<uint32_t>(multiplier), 0u, l - 1, sign};
}

// n / d, with r = reciprocal_of(d).
inline int32_t divide_by(int32_t n, const int32_reciprocal& r) {
    const uint32_t n_sign = n < 0 ? ~0u : 0u;
    const uint32_t magnitude = (static_cast<uint32_t>(n) ^ n_sign) - n_sign;
    const uint32_t upper =
        static_cast<uint32_t>((static_cast<uint64_t>(r.multiplier) * magnitude) >> 32);
    const uint32_t quotient = (upper + (magnitude & r.add_mask)) >> r.shift;
    const uint32_t sign = n_sign ^ r.sign;
    return static_cast<int32_t>((quotient ^ sign) - sign);
}

#endif
