// How records are ranked: the jitter target first, then |lag|; or the
// weighted sum. And the trade-off front drawn from the records tried.
#include <gtest/gtest.h>

#include <cmath>

#include "tune/objective.h"
#include "tune/pareto.h"
#include "tune/truth_score.h"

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

// The knee: of the front's points within the share above its least jitter
// (rest distance), the one of least lag; the end of the front only when
// nothing near it has less lag.
TEST(Pareto, KneeGivesUpALittleOfTheLeastJitterForLessLag) {
    struct knee_case {
        const char* what;
        std::vector<tune::tradeoff_point> points;
        size_t knee;
    };
    const knee_case cases[] = {
        {"one point", {{1, 1}}, 0},
        {"within 5 %: the least lag", {{0.895, 3.87}, {0.899, 1.17}, {0.95, 0.2}}, 1},
        {"past 5 %: the end of the front", {{0.80, 5}, {0.85, 1}}, 0},
        {"at exactly 5 %", {{1.0, 4}, {1.05, 2}, {1.2, 0}}, 1},
    };
    for (const knee_case& c : cases) {
        const std::vector<size_t> front = tune::pareto_front(c.points);
        EXPECT_EQ(tune::knee_of_front(c.points, front, 0.05), c.knee) << c.what;
    }
}

tune::candidate_figures truth(double rest_mm, double lag_ms, double lift_mm = 0.1,
                              double stop_mm = 0.1) {
    tune::candidate_figures f;
    f.truth.measured = true;
    f.truth.rest_frames = 100;
    f.truth.rest_rms_mm = rest_mm;
    f.truth.added_lag_ms = lag_ms;
    f.truth.lift_overshoot_mm = lift_mm;
    f.truth.stop_overshoot_mm = stop_mm;
    return f;
}

// The truth objective against a start at 0.2 mm at rest, 5 ms of added lag
// and 0.1 mm of overshoot: the bounds first, then the rest target (0.8 of
// the start's: 0.16 mm), then the lag.
TEST(Objective, OnTheTruthTheBoundsThenTheRestTargetThenTheLag) {
    tune::objective o;
    o.kind = tune::objective_kind::truth;
    o.reference = truth(0.2, 5).truth;
    o.bounded = true;
    struct ranking {
        const char* what;
        tune::candidate_figures a, b;  // a must rank strictly before b
    };
    const ranking cases[] = {
        {"within the target, the less lag", truth(0.15, 1), truth(0.10, 2)},
        {"within the target beats outside it", truth(0.16, 5), truth(0.17, 0)},
        {"outside the target, the less rest distance", truth(0.17, 5), truth(0.18, 1)},
        {"more lag than the start is out of bounds", truth(0.19, 5), truth(0.10, 5.1)},
        {"more lift-off overshoot is out of bounds", truth(0.19, 5), truth(0.10, 1, 0.11)},
        {"more stop overshoot is out of bounds", truth(0.19, 5), truth(0.10, 1, 0.1, 0.2)},
        {"out of bounds, the less rest distance", truth(0.10, 9), truth(0.12, 6)},
        {"unmeasured ranks last", truth(0.3, 9), tune::candidate_figures{}},
    };
    for (const ranking& c : cases) {
        EXPECT_TRUE(tune::better(tune::score_of(o, c.a), tune::score_of(o, c.b))) << c.what;
        EXPECT_FALSE(tune::better(tune::score_of(o, c.b), tune::score_of(o, c.a))) << c.what;
    }
    o.overshoot_slack = 0.1;  // as on the held-out strokes
    EXPECT_TRUE(tune::within_bounds(o, truth(0.2, 5, 0.109, 0.109).truth));
    EXPECT_FALSE(tune::within_bounds(o, truth(0.2, 5, 0.111, 0.1).truth));
    EXPECT_FALSE(tune::within_bounds(o, truth(0.2, 5.01, 0.1, 0.1).truth)) << "no slack on the lag";
    o.overshoot_slack = 0;
    o.allow_overshoot = true;
    EXPECT_TRUE(tune::better(tune::score_of(o, truth(0.10, 1, 0.5, 0.5)),
                             tune::score_of(o, truth(0.19, 5))))
        << "overshoot allowed: only the lag bounds";
}

// Panels of different density pool in millimetres, each frame and stroke
// weighing alike: RMS by rest frames, lag by moving frames, overshoots by
// the lifts and stops measured.
TEST(TruthScore, PanelsPoolInMillimetresByTheirFrames) {
    panel::truth_figures fine;  // 200 px/cm: 1 px = 0.05 mm
    fine.density = 200;
    fine.holds = 2;
    fine.rest_output.distance = {300, 4, 0, 0, 10};
    fine.rest_output.settled = 2;
    fine.rest_output.settle_mean_ms = 100;
    fine.moving_frames = 100;
    fine.lag_ms = 6;
    fine.raw_lag_ms = 1;
    fine.lift_overshoot_output = {1, 0, 2, 0, 2};
    panel::truth_figures coarse;  // 50 px/cm: 1 px = 0.2 mm
    coarse.density = 50;
    coarse.holds = 1;
    coarse.rest_output.distance = {100, 2, 0, 0, 3};
    coarse.rest_output.settled = 0;
    coarse.moving_frames = 300;
    coarse.lag_ms = 2;
    coarse.lift_overshoot_output = {3, 0, 1, 0, 1};
    const tune::truth_summary p = tune::pooled({tune::summary_of(fine), tune::summary_of(coarse)});
    EXPECT_EQ(p.rest_frames, 400u);
    EXPECT_NEAR(p.rest_rms_mm, std::sqrt((300 * 0.2 * 0.2 + 100 * 0.4 * 0.4) / 400), 1e-12);
    EXPECT_NEAR(p.rest_max_mm, 0.6, 1e-12);
    EXPECT_NEAR(p.added_lag_ms, (100 * 5.0 + 300 * 2.0) / 400, 1e-12);
    EXPECT_NEAR(p.settle_ms, 100, 1e-12) << "only settled holds have a settle time";
    EXPECT_EQ(p.unsettled, 1u);
    EXPECT_NEAR(p.lift_overshoot_mm, (1 * 0.1 + 3 * 0.2) / 4, 1e-12);
}

}  // namespace
