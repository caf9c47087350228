// The value pool sorts by the values' bits and merges its spilled blocks
// through a tree of losers: its order and its summaries must be those of a
// comparison sort then a sum in that order, to the bit, for values of every
// kind a double holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "workbench/figures.h"
#include "workbench/value_order.h"
#include "workbench/value_pool.h"

namespace {

uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The summary the pool stands for: a comparison sort, then the sum in
// ascending order, the nearest-rank 95th percentile and the last value.
workbench::summary sorted_then_summed(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    workbench::summary s;
    s.count = values.size();
    if (values.empty()) {
        return s;
    }
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    s.mean = sum / static_cast<double>(values.size());
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(values.size())));
    s.p95 = values[std::max<size_t>(rank, 1) - 1];
    s.max = values.back();
    return s;
}

void expect_same_bits(const workbench::summary& got, const workbench::summary& want) {
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(bits_of(got.mean), bits_of(want.mean)) << got.mean << " against " << want.mean;
    EXPECT_EQ(bits_of(got.p95), bits_of(want.p95)) << got.p95 << " against " << want.p95;
    EXPECT_EQ(bits_of(got.max), bits_of(want.max)) << got.max << " against " << want.max;
}

struct value_set {
    const char* name;
    std::vector<double> values;
};

// Sets whose order is unique: no NaN, no -0.0. Sizes below and above the
// count that the sort hands to insertion, and sums that a different order
// would round differently.
std::vector<value_set> closed_sets() {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(0, 80);
    std::uniform_int_distribution<int> step(-30, 30);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    std::uniform_int_distribution<uint64_t> any_bits;
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();

    std::vector<value_set> sets;
    sets.push_back({"empty", {}});
    sets.push_back({"one", {3.5}});
    sets.push_back({"few, mixed signs", {2, -1, 0, 7.25, -7.25, 1e-300, -1e300, 0, 2}});
    std::vector<double> distances;  // hypot of whole-pixel steps: many equal values
    std::vector<double> wide;       // magnitudes from denormals to the largest
    std::vector<double> signed_spread;
    std::vector<double> low_bits;  // keys that differ only in their lowest byte
    std::vector<double> patterns;  // any bit pattern that is not NaN nor -0.0
    for (int i = 0; i < 3000; ++i) {
        distances.push_back(std::hypot(step(random), step(random)));
        wide.push_back(std::ldexp(1 + spread(random) / 80, exponent(random)));
        signed_spread.push_back(i % 3 == 0 ? -spread(random) : spread(random));
        low_bits.push_back(1.0 + static_cast<double>(i % 251) * std::ldexp(1, -52));
        double v;
        uint64_t b;
        do {
            b = any_bits(random);
            std::memcpy(&v, &b, sizeof v);
        } while (workbench::order_is_open(v));
        patterns.push_back(v);
    }
    sets.push_back({"distances, many equal", distances});
    sets.push_back({"denormals to the largest", wide});
    sets.push_back({"both signs", signed_spread});
    sets.push_back({"differing in the last bits", low_bits});
    sets.push_back({"any bit pattern", patterns});
    sets.push_back({"all equal", std::vector<double>(500, 4.75)});
    sets.push_back({"zeros and denormals",
                    {0, tiny, 0, 2 * tiny, -tiny, 0, tiny, -2 * tiny, 0, tiny, 0, -tiny}});
    sets.push_back({"the extremes", {huge, -huge, inf, -inf, 1, huge, inf, -inf, 0, -huge}});
    std::vector<double> descending;
    for (int i = 0; i < 700; ++i) {
        descending.push_back(1000 - i * 0.5);
    }
    sets.push_back({"descending", descending});
    return sets;
}

TEST(ValueOrder, KeysSortAsTheValuesCompare) {
    for (const value_set& set : closed_sets()) {
        SCOPED_TRACE(set.name);
        std::vector<uint64_t> keys;
        for (double v : set.values) {
            EXPECT_EQ(bits_of(workbench::value_of_key(workbench::order_key(v))), bits_of(v));
            keys.push_back(workbench::order_key(v));
        }
        workbench::sort_keys(keys.data(), keys.size());
        std::vector<double> sorted = set.values;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(keys.size(), sorted.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(bits_of(workbench::value_of_key(keys[i])), bits_of(sorted[i])) << "at " << i;
        }
    }
}

TEST(ValueOrder, OnlyNaNsAndNegativeZeroAreOpen) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(workbench::order_is_open(nan));
    EXPECT_TRUE(workbench::order_is_open(-nan));
    EXPECT_TRUE(workbench::order_is_open(std::numeric_limits<double>::signaling_NaN()));
    EXPECT_TRUE(workbench::order_is_open(-0.0));
    for (double v : {0.0, inf, -inf, std::numeric_limits<double>::denorm_min(), -1.0,
                     std::numeric_limits<double>::max()}) {
        EXPECT_FALSE(workbench::order_is_open(v)) << v;
    }
}

// The pool's summary, in memory and over spilled blocks of every size down
// to one value (more blocks than one merge takes, so merged in rounds).
TEST(ValuePool, SummaryIsASortThenASumToTheBit) {
    for (const value_set& set : closed_sets()) {
        SCOPED_TRACE(set.name);
        const workbench::summary want = sorted_then_summed(set.values);
        expect_same_bits(workbench::summarize(set.values), want);
        for (size_t block : {size_t{1}, size_t{3}, size_t{40}, size_t{257}, size_t{1} << 20}) {
            SCOPED_TRACE(block);
            workbench::value_pool pool(block);
            for (double v : set.values) {
                pool.add(v);
            }
            workbench::summary pooled;
            ASSERT_TRUE(pool.result(pooled));
            expect_same_bits(pooled, want);
        }
    }
}

// Zeros of both signs compare equal, a NaN with nothing: a comparison sort
// leaves them in an order of its own, which the percentile and the maximum
// show. The values held in memory come out as the comparison sort leaves
// them; spilled, they sum the same and their order is the heap merge's.
TEST(ValuePool, OpenValuesKeepTheComparisonSortsOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const value_set sets[] = {
        {"zeros of both signs", {0.0, -0.0, 0.0, -0.0, -0.0, 0.0, 0.0, -0.0}},
        {"a negative zero on top", {-1, -2, -0.0, -3, -0.5, -4}},
        {"with a NaN", {3, nan, 1, 2, 0.5, nan, 4}},
    };
    for (const value_set& set : sets) {
        SCOPED_TRACE(set.name);
        const workbench::summary want = sorted_then_summed(set.values);
        expect_same_bits(workbench::summarize(set.values), want);
        workbench::value_pool whole(set.values.size() + 1);
        for (double v : set.values) {
            whole.add(v);
        }
        workbench::summary s;
        ASSERT_TRUE(whole.result(s));
        expect_same_bits(s, want);
        workbench::value_pool spilled(2);
        for (double v : set.values) {
            spilled.add(v);
        }
        ASSERT_TRUE(spilled.result(s));
        EXPECT_EQ(s.count, want.count);
        EXPECT_EQ(bits_of(s.mean), bits_of(want.mean));
    }
    // A -0.0 that comes after the first blocks were spilled (sorted by their
    // bits until then) still leaves the summary a comparison sort gives.
    std::vector<double> late;
    for (int i = 0; i < 200; ++i) {
        late.push_back((i * 37) % 101 - 50);
    }
    late.push_back(-0.0);
    workbench::value_pool pool(16);
    for (double v : late) {
        pool.add(v);
    }
    workbench::summary s;
    ASSERT_TRUE(pool.result(s));
    expect_same_bits(s, sorted_then_summed(late));
}

}  // namespace
