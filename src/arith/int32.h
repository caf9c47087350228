// 32-bit integer arithmetic that wraps in two's complement, as the target's
// registers do, without signed overflow in C++.
#ifndef QUILLON_ARITH_INT32_H
#define QUILLON_ARITH_INT32_H

#include <cstdint>

inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t wrap_neg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// |INT32_MIN| stays INT32_MIN.
inline int32_t wrap_abs(int32_t a) {
    return a < 0 ? wrap_neg(a) : a;
}

// Signed division truncating toward zero; a zero divisor gives 0 and
// INT32_MIN / -1 gives INT32_MIN.
inline int32_t div_or_zero(int32_t a, int32_t b) {
    if (b == 0) {
        return 0;
    }
    if (b == -1) {
        return wrap_neg(a);
    }
    return a / b;
}

#endif
