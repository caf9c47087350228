// The forms the untraced event path compares against instead of the
// arithmetic it replaces: each must decide exactly as that arithmetic does,
// for every density and at the very edges.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "arith/convert.h"
#include "prediction/density_limits.h"

namespace {

// Zero makes the quotient infinite or NaN, negative densities turn its sign, and the two ends of
// the 32-bit range give the largest products.
const int32_t densities[] = {0,   1,    -1,     7,       146,       -146,     333,
                             500, 1000, 999983, 2000000, INT32_MAX, INT32_MIN};

// The new speed's test as written out: |new_speed * 1000 / d| >= 50, with
// p the product.
bool new_speed_too_fast(double p, int32_t density) {
    // A density of 0 needs no branch: 0 / 0 is NaN, which fails the comparison, and any other
    // product gives infinity, which passes it.
    return std::fabs(p / static_cast<double>(density)) >= 50.0;
}

// The interval speed's test as written out.
bool interval_speed_within(float speed, int32_t density) {
    // The bound is a multiply by 0.001, which can round differently from a division by 1000, so
    // the two are not interchangeable here. For a density of 0 or less the bound is not positive
    // and no speed lies within it.
    const double bound = (static_cast<double>(density) * 50.0) * 0.001;
    return std::fabs(static_cast<double>(speed)) < bound;
}

TEST(DensityLimits, FastProductIsTheEdgeOfTheQuotientTest) {
    for (int32_t density : densities) {
        refresh_density_limits(density);
        const double t = density_limits.fast_product;
        EXPECT_TRUE(new_speed_too_fast(t, density)) << density;
        // Together with the line above this pins the edge to one double. For density 1000 it is
        // 50000: 50000 / 1000 is 50 and passes, while the next double towards zero gives a
        // quotient below 50.
        EXPECT_FALSE(new_speed_too_fast(std::nextafter(t, 0.0), density)) << density;
        // Either side of the edge, both signs, and the far ends.
        double p = t;
        for (int k = 0; k < 4; ++k) {
            p = std::nextafter(p, 0.0);
        }
        // Nine products starting four steps below the edge reach four steps past it. For density 0
        // the edge is the smallest positive double, so the walk starts at 0 instead.
        for (int k = 0; k < 9;
             ++k, p = std::nextafter(p, std::numeric_limits<double>::infinity())) {
            for (double q : {p, -p}) {
                EXPECT_EQ(std::fabs(q) >= t, new_speed_too_fast(q, density)) << density << " " << q;
            }
        }
        const double inf = std::numeric_limits<double>::infinity();
        // At density 0 the zeros expect "not too fast" and the smallest denormal expects "too
        // fast", which a limit of plain 0 could not satisfy.
        for (double q :
             {0.0, -0.0, std::numeric_limits<double>::denorm_min(), 1.0, 1e300, inf, -inf}) {
            EXPECT_EQ(std::fabs(q) >= t, new_speed_too_fast(q, density)) << density << " " << q;
        }
    }
}

TEST(DensityLimits, IntervalBoundDecidesAsTheDoubleBound) {
    for (int32_t density : densities) {
        refresh_density_limits(density);
        const double bound = (static_cast<double>(density) * 50.0) * 0.001;
        // The absolute value keeps the walk at speeds of the bound's size for negative densities
        // too, where each answer must be "not within". Rounding to float may land on either side
        // of the double bound, so the walk covers four floats both ways.
        float s = static_cast<float>(std::fabs(bound));
        for (int k = 0; k < 4; ++k) {
            s = std::nextafter(s, 0.0f);
        }
        for (int k = 0; k < 9; ++k, s = std::nextafter(s, std::numeric_limits<float>::infinity())) {
            for (float q : {s, -s}) {
                EXPECT_EQ(std::fabs(q) < density_limits.interval_bound,
                          interval_speed_within(q, density))
                    << density << " " << q;
            }
        }
        for (float q : {0.0f, -0.0f, 1.0f, 1e30f, std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::infinity()}) {
            EXPECT_EQ(std::fabs(q) < density_limits.interval_bound,
                      interval_speed_within(q, density))
                << density << " " << q;
        }
    }
}

TEST(DensityLimits, LimitsAreTheWrittenOutValues) {
    for (int32_t density : densities) {
        refresh_density_limits(density);
        // Divided by 1000 here, unlike the interval test's bound, and compared exactly: density
        // 146 gives 7300 / 1000. The interval limit is this double narrowed once to float.
        const double limit = (static_cast<double>(density) * 50.0) / 1000.0;
        EXPECT_EQ(density_limits.density, density);
        EXPECT_EQ(density_limits.speed_limit, limit);
        EXPECT_EQ(density_limits.interval_limit, static_cast<float>(limit));
    }
}

TEST(ConvertLikely, SameAsTheSaturatingConversions) {
    const double two31 = 2147483648.0;
    // The values crowd the places where a shortcut could part from the full conversion: ties, both
    // signs of zero, the last doubles inside the range, the first outside it, infinities and NaN.
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             -2.5,
                             2.5000000000000004,
                             123456.75,
                             -7.5,
                             std::numeric_limits<double>::denorm_min(),
                             2147483646.5,
                             -2147483646.5,
                             2147483647.0,
                             -2147483647.0,
                             std::nextafter(2147483647.0, 0.0),
                             std::nextafter(-2147483647.0, 0.0),
                             2147483647.4,
                             2147483647.5,
                             -2147483647.5,
                             -2147483648.0,
                             -2147483648.4,
                             -2147483648.5,
                             -2147483648.6,
                             std::nextafter(two31, 0.0),
                             -std::nextafter(two31, 0.0),
                             two31,
                             -two31,
                             -two31 - 1.0,
                             std::nextafter(-two31 - 1.0, 0.0),
                             1e19,
                             -1e19,
                             1e300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    for (double x : values) {
        EXPECT_EQ(double_to_int32_likely(x), double_to_int32(x)) << x;
        // Rounding leaves the range earlier than cutting does: 2147483647.5 still cuts to
        // 2147483647 but rounds to 2147483648, which no int32 holds. At the lower end
        // -2147483648.5 ties to the even -2147483648 and fits, while -2147483648.6 does not.
        EXPECT_EQ(lrint_int32_likely(x), lrint_int32(x)) << x;
    }
}

}  // namespace
