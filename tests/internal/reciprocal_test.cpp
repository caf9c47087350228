// The division by the density as a multiply by its reciprocal must give the
// quotient of the division it replaces for every divisor and dividend: the
// edges of each divisor's quotients, the ends of the 32-bit range, and the
// dividends the filter forms (|step| * 1000, wrapping).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>

#include "arith/int32.h"
#include "arith/reciprocal.h"

namespace {

// Divisors where the multiplier, the shift or the sign handling changes:
// 0, the magnitudes 1 and 2, powers of two and their neighbours, densities
// seen on panels, and the ends of the range.
std::vector<int32_t> edge_divisors() {
    std::vector<int32_t> d = {
        0,   1,   -1,   2,      -2,      3,         7,         146,           -146,
        147, 500, 1000, 999983, 2000000, INT32_MAX, INT32_MIN, INT32_MIN + 1, -INT32_MAX + 1};
    for (int k = 2; k < 31; ++k) {
        const int32_t p = static_cast<int32_t>(1u << k);
        for (int32_t q : {p - 1, p, p + 1}) {
            d.push_back(q);
            d.push_back(-q);
        }
    }
    return d;
}

// Dividends at the edges of d's quotients and of the range.
std::vector<int32_t> edge_dividends(int32_t divisor) {
    // clang-format off
    std::vector<int32_t> n = {0, 1, -1, 7, -7, 8, -8, 999, 1000, -1000, INT32_MAX, INT32_MIN,
                              INT32_MIN + 1, INT32_MAX - 1};
    // clang-format on
    const int64_t magnitude = divisor < 0 ? -static_cast<int64_t>(divisor) : divisor;
    if (magnitude > 0) {
        const int64_t most = (int64_t{1} << 31) / magnitude;
        for (int64_t q : {int64_t{1}, int64_t{2}, most - 1, most, most + 1}) {
            for (int64_t r : {int64_t{-1}, int64_t{0}, int64_t{1}, magnitude - 1}) {
                for (int64_t sign : {1, -1}) {
                    const int64_t v = sign * (q * magnitude + r);
                    if (v >= INT32_MIN && v <= INT32_MAX) {
                        n.push_back(static_cast<int32_t>(v));
                    }
                }
            }
        }
    }
    return n;
}

void expect_same_quotient(int32_t n, int32_t divisor, const int32_reciprocal& r) {
    ASSERT_EQ(divide_by(n, r), div_or_zero(n, divisor)) << n << " / " << divisor;
}

TEST(DensityReciprocal, EdgesOfEveryKindOfDivisor) {
    for (int32_t divisor : edge_divisors()) {
        const int32_reciprocal r = reciprocal_of(divisor);
        for (int32_t n : edge_dividends(divisor)) {
            expect_same_quotient(n, divisor, r);
        }
    }
}

TEST(DensityReciprocal, EverySmallDivisorOnTheFiltersDividends) {
    // The filter divides |step| * 1000 (32-bit, wrapping): a step of 2^28
    // gives INT32_MIN, larger steps wrap to negative dividends.
    std::vector<int32_t> dividends;
    for (int64_t step : {0LL, 1LL, 2LL, 23LL, 24LL, 94LL, 2147483LL, 2147484LL, 268435455LL,
                         268435456LL, 268435457LL, 536870912LL, 2147483647LL, 2147483648LL}) {
        const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(step));
        dividends.push_back(wrap_mul(wrap_abs(s), 1000));
    }
    EXPECT_NE(std::find(dividends.begin(), dividends.end(), INT32_MIN), dividends.end());
    for (int32_t divisor = -4096; divisor <= 4096; ++divisor) {
        const int32_reciprocal r = reciprocal_of(divisor);
        for (int32_t n : dividends) {
            expect_same_quotient(n, divisor, r);
        }
        for (int32_t n : edge_dividends(divisor)) {
            expect_same_quotient(n, divisor, r);
        }
    }
}

TEST(DensityReciprocal, RandomPairsOverTheWholeRange) {
    std::mt19937 random(2026);
    for (int i = 0; i < 20000; ++i) {
        const int32_t divisor = static_cast<int32_t>(random());
        const int32_reciprocal r = reciprocal_of(divisor);
        for (int j = 0; j < 50; ++j) {
            expect_same_quotient(static_cast<int32_t>(random()), divisor, r);
        }
    }
}

TEST(DensityReciprocal, MultiplierFitsAndShiftIsBounded) {
    // The proof's bounds: the multiplier below 2^32 (it is a uint32) and
    // at least 2^31 for every magnitude of 2 or more, the shift at most 30.
    for (int32_t divisor : edge_divisors()) {
        const int32_reciprocal r = reciprocal_of(divisor);
        if (divisor != 0 && divisor != 1 && divisor != -1) {
            EXPECT_GE(r.multiplier, 1u << 31) << divisor;
            EXPECT_LE(r.shift, 30u) << divisor;
            EXPECT_EQ(r.add_mask, 0u) << divisor;
        }
    }
}

}  // namespace
