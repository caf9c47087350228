// The conversions of convert.h for values that are nearly always well
// within the int32 range: one magnitude test for those, the full
// saturating conversion for the rest (NaN, the ends of the range). The
// results are the same for every input.
#ifndef QUILLON_ARITH_CONVERT_LIKELY_H
#define QUILLON_ARITH_CONVERT_LIKELY_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "arith/convert.h"

// double_to_int32: below 2^31 in magnitude the truncation is in range.
inline int32_t double_to_int32_likely(double x) {
    if (std::fabs(x) < 2147483648.0) {
        return static_cast<int32_t>(x);
    }
    return double_to_int32(x);
}

// Rounds x (below 2^31 - 1 in magnitude) to nearest in the current rounding
// mode, as lrint does. The 32-bit ARM target's conversion instruction does
// it in place of the math library's call: it rounds in the mode the
// floating-point status register holds, which is the current one.
inline int32_t lrint_in_range(double x) {
#if defined(__arm__) && defined(__ARM_FP) && (__ARM_FP & 8)
    float bits;
    __asm__("vcvtr.s32.f64 %0, %P1" : "=t"(bits) : "w"(x));
    int32_t r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
#else
    return static_cast<int32_t>(lrint(x));
#endif
}

// lrint_int32: below 2^31 - 1 in magnitude the rounding is in range, and
// neither saturation applies.
inline int32_t lrint_int32_likely(double x) {
    if (std::fabs(x) < 2147483647.0) {
        return lrint_in_range(x);
    }
    return lrint_int32(x);
}

#endif
