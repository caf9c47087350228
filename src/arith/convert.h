// Conversions from floating point to int32 that are defined for every input:
// NaN gives 0 and values outside the range saturate, as the 32-bit ARM
// target's conversion instruction does. After them, the shortcuts for the
// values that are nearly always well within range: each gives exactly what
// the full conversion gives, or says that the caller has to ask it.
#ifndef QUILLON_ARITH_CONVERT_H
#define QUILLON_ARITH_CONVERT_H

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// NaN gives 0, values at or beyond the bounds saturate, every other value
// goes through `in_range`.
template <typename InRange>
inline int32_t saturating_int32(double x, double saturates_up_from, double saturates_down_from,
                                InRange in_range) {
    if (std::isnan(x)) {
        return 0;
    }
    if (x >= saturates_up_from) {
        return INT32_MAX;
    }
    if (x <= saturates_down_from) {
        return INT32_MIN;
    }
    return in_range(x);
}

// Truncation toward zero.
inline int32_t double_to_int32(double x) {
    return saturating_int32(x, 2147483648.0, -2147483649.0,
                            [](double v) { return static_cast<int32_t>(v); });
}

inline int32_t float_to_int32(float x) {
    // Most values are well within range (false for NaN).
    if (std::fabs(x) < 2147483648.0f) {
        return static_cast<int32_t>(x);
    }
    return double_to_int32(static_cast<double>(x));
}

// Rounding to nearest in the current rounding mode (halves to even by
// default), through the math library's lrint.
inline int32_t lrint_int32(double x) {
    return saturating_int32(x, 2147483647.0, -2147483648.0,
                            [](double v) { return static_cast<int32_t>(lrint(v)); });
}

// The shortcuts: one magnitude test for the values within range, the full
// conversion for the rest (NaN, the ends of the range).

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
