// Shortcuts beside the conversions of convert.h for the values that are
// nearly always well within range: each gives exactly what convert.h gives,
// or says that the caller has to ask convert.h.
#ifndef QUILLON_ARITH_CONVERT_IN_RANGE_H
#define QUILLON_ARITH_CONVERT_IN_RANGE_H

#include <cmath>
#include <cstdint>

#include "arith/convert.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Truncation toward zero when `x` is within the int32 range: true with
// *out = float_to_int32(x); false (NaN, out of range, and possibly -2^31
// itself) when the caller has to use float_to_int32.
inline bool float_to_int32_in_range(float x, int32_t* out) {
#if defined(__SSE__)
    // The conversion instruction gives INT32_MIN for NaN and for every value
    // out of range, so any other result is the truncation itself.
    const int32_t r = _mm_cvtt_ss2si(_mm_set_ss(x));
    *out = r;
    return r != INT32_MIN;
#else
    if (std::fabs(x) < 2147483648.0f) {
        *out = static_cast<int32_t>(x);
        return true;
    }
    return false;
#endif
}

// float_to_int32(static_cast<float>(x)): a value of magnitude up to 2^24 is
// exact in single precision and comes back unchanged, without the two
// conversions; a larger one goes through them.
inline int32_t int32_through_float(int32_t x) {
    if (static_cast<uint32_t>(x) + (1u << 24) <= (1u << 25)) {
        return x;
    }
    return float_to_int32(static_cast<float>(x));
}

#endif
