// Conversions from floating point to int32 that are defined for every input:
// NaN gives 0 and values outside the range saturate, as the 32-bit ARM
// target's conversion instruction does.
#ifndef QUILLON_ARITH_CONVERT_H
#define QUILLON_ARITH_CONVERT_H

#include <cmath>
#include <cstdint>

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

#endif
