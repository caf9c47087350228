// How records are ranked: the jitter target first, then |lag|; or the
// weighted sum. And the trade-off front drawn from the records tried.
#include <gtest/gtest.h>

#include "tune/objective.h"
#include "tune/pareto.h"

namespace {

tune::candidate_figures figures(double ratio, double shift_ms, bool has_still = true,
                                bool has_steady = true) {
    tune::candidate_figures f;
    f.jitter.ratio_defined = has_still;
    f.jitter.ratio = ratio;
    f.lag.frames = has_steady ? 10 : 0;
    f.lag.shift_ms = shift_ms;
    return f;
}

TEST(Objective, TheJitterTargetComesFirstThenTheSizeOfTheLag) {
    tune::objective o;  // |lag| with jitter output/raw <= 0.7
    struct ranking {
        const char* what;
        tune::candidate_figures a, b;  // a must rank strictly before b
    };
    const ranking cases[] = {
        {"within the target beats outside, whatever the lag", figures(0.7, 9), figures(0.71, 1)},
        {"within the target, the smaller lag", figures(0.5, 2), figures(0.2, 3)},
        {"a lead counts by its size", figures(0.5, -1.5), figures(0.5, 2)},
        {"outside the target, the smaller jitter", figures(0.8, 9), figures(0.9, 1)},
        {"equal jitter outside the target, the smaller lag", figures(0.8, 2), figures(0.8, 3)},
        {"equal lag within the target, the smaller jitter", figures(0.3, 2), figures(0.4, -2)},
        {"within the target beats an unmeasured jitter", figures(0.7, 9), figures(0, 1, false)},
        {"an unmeasured jitter beats one above the target", figures(0, 9, false), figures(0.71, 1)},
        {"jitter unmeasured, the smaller lag", figures(0, 2, false), figures(0, 3, false)},
        {"no steady stretch has no lag", figures(0.6, 4, true, false), figures(0.6, 0.5)},
    };
    for (const ranking& c : cases) {
        EXPECT_TRUE(tune::better(tune::score_of(o, c.a), tune::score_of(o, c.b))) << c.what;
        EXPECT_FALSE(tune::better(tune::score_of(o, c.b), tune::score_of(o, c.a))) << c.what;
    }
    EXPECT_FALSE(
        tune::better(tune::score_of(o, figures(0.5, 2)), tune::score_of(o, figures(0.5, -2))))
        << "equal ranks: neither is better";
    const tune::score unmeasured = tune::score_of(o, figures(0, 4, false));
    EXPECT_FALSE(unmeasured.jitter_measured);
    EXPECT_FALSE(unmeasured.feasible) << "a jitter not measured never meets the target";
}

TEST(Objective, WeightedSum) {
    tune::objective o;
    o.weighted = true;
    o.jitter_weight = 2;
    o.lag_weight = 0.5;
    o.error_weight = 0.25;
    tune::candidate_figures f = figures(0.8, -3);
    f.error.samples = 5;
    f.error.distance.mean = 4;
    const tune::score s = tune::score_of(o, f);
    EXPECT_TRUE(s.feasible);
    EXPECT_DOUBLE_EQ(s.value, 2 * 0.8 + 0.5 * 3 + 0.25 * 4);
    f.error.samples = 0;  // the prediction off: no error
    EXPECT_DOUBLE_EQ(tune::score_of(o, f).value, 2 * 0.8 + 0.5 * 3);
}

TEST(Pareto, FrontOfPointsNoOtherBeatsOnBoth) {
    struct front_case {
        std::vector<tune::tradeoff_point> points;
        std::vector<size_t> front;
    };
    const front_case cases[] = {
        {{}, {}},
        {{{1, 1}}, {0}},
        {{{0.9, 5}, {0.5, 8}, {1.2, 2}, {1.0, 6}, {0.7, 5}}, {1, 4, 2}},
        {{{0.5, 3}, {0.5, 3}, {0.5, 2}}, {2}},
        {{{0.4, 3}, {0.6, 3}}, {0}},
    };
    for (const front_case& c : cases) {
        EXPECT_EQ(tune::pareto_front(c.points), c.front) << c.points.size() << " points";
    }
}

}  // namespace
