// The textbook filters as workbench runs: the same numbers as the filters
// themselves, event by event, and their options read strictly.
#include "workbench/reference_runs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "workbench/figures.h"
#include "reference/kalman_cv.h"
#include "reference/one_euro.h"
#include "workbench/synthetic.h"

namespace {

using workbench::point;

// A stroke whose X changes every frame and whose Y changes every other one.
workbench::run zigzag() {
    const auto raw = [](double t) {
        const int frame = static_cast<int>(std::lround(t / 8));
        return point{100 + 3 * frame + (frame % 2 ? 2 : 0), 400 + (frame / 2) * 5};
    };
    return wt::run_of({wt::stroke_of(wt::sampled(30, 8, raw, raw))});
}

TEST(ReferenceRun, OneEuroFiltersEachAxisAsTheFilterDoes) {
    workbench::reference_filter f;
    std::string error;
    ASSERT_TRUE(workbench::parse_reference("one-euro:1.5,0.01,1", f, error)) << error;
    const workbench::run recorded = zigzag();
    const workbench::run r = workbench::reference_run(recorded, f);
    ASSERT_EQ(r.strokes.size(), 1u);
    const reference::one_euro_params p{1.5, 0.01, 1, 125};
    reference::one_euro_state sx;
    reference::one_euro_state sy;
    reference::one_euro_reset(&sx, p);
    reference::one_euro_reset(&sy, p);
    const std::vector<workbench::sample>& in = recorded.strokes[0].samples;
    const std::vector<workbench::sample>& out = r.strokes[0].samples;
    ASSERT_EQ(out.size(), in.size());
    int32_t y = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double t = static_cast<double>(in[i].time_us) * 1e-6;
        const int32_t x =
            static_cast<int32_t>(std::lrint(reference::one_euro_filter(&sx, p, in[i].raw.x, t)));
        // Y is fed only when it moved: its value stays between.
        if (i == 0 || in[i].raw.y != in[i - 1].raw.y) {
            y = static_cast<int32_t>(
                std::lrint(reference::one_euro_filter(&sy, p, in[i].raw.y, t)));
        }
        EXPECT_EQ(out[i].output.x, x) << i;
        EXPECT_EQ(out[i].output.y, y) << i;
        EXPECT_TRUE(out[i].engaged);
        EXPECT_FALSE(out[i].prediction_on);
    }
    EXPECT_EQ(r.label, "one-euro 1.5,0.01,1");
    EXPECT_EQ(r.strokes[0].engagement.filtered, in.size());
}

// On a straight line at constant speed the predictor learns the speed: its
// output ends up one latency ahead, where the raw point will be.
TEST(ReferenceRun, KalmanPredictsAConstantMovementOneLatencyAhead) {
    const auto raw = [](double t) {
        return point{100 + static_cast<int32_t>(std::lround(t)), 300};
    };
    const workbench::run recorded = wt::run_of({wt::stroke_of(wt::sampled(80, 8, raw, raw))});
    workbench::reference_filter f;
    std::string error;
    ASSERT_TRUE(workbench::parse_reference("kalman", f, error)) << error;
    const workbench::run r = workbench::reference_run(recorded, f);
    const std::vector<workbench::stroke_frames> frames = workbench::frames_of(r);
    const workbench::stroke_frames late(frames[0].begin() + 40, frames[0].end());
    const workbench::prediction_figures p =
        workbench::prediction_error({late}, workbench::error_series::output, {});
    ASSERT_GT(p.samples, 20u);
    EXPECT_LT(p.distance.max, 1.0);
    EXPECT_DOUBLE_EQ(late.front().latency_ms, 20);
}

// Linear extrapolation carries each sample ahead along the speed of the
// last two: on a line at 1 px/ms every output from the second sample on is
// exactly one latency ahead, and a turn shows at once, overshooting by the
// old speed for one sample only.
TEST(ReferenceRun, LinearExtrapolatesTheLastTwoSamples) {
    const auto raw = [](double t) {
        const int32_t at = static_cast<int32_t>(std::lround(t));
        return point{t <= 80 ? 100 + at : 180 - (at - 80), 300};
    };
    const workbench::run recorded = wt::run_of({wt::stroke_of(wt::sampled(20, 8, raw, raw))});
    workbench::reference_filter f;
    std::string error;
    ASSERT_TRUE(workbench::parse_reference("linear:16", f, error)) << error;
    const workbench::run r = workbench::reference_run(recorded, f);
    const std::vector<workbench::sample>& in = recorded.strokes[0].samples;
    const std::vector<workbench::sample>& out = r.strokes[0].samples;
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[0].output.x, in[0].raw.x);
    for (size_t i = 1; i < in.size(); ++i) {
        const int32_t speed_px_per_8ms = in[i].raw.x - in[i - 1].raw.x;
        EXPECT_EQ(out[i].output.x, in[i].raw.x + 2 * speed_px_per_8ms) << i;
        EXPECT_EQ(out[i].output.y, 300) << i;
        EXPECT_TRUE(out[i].prediction_on);
        EXPECT_DOUBLE_EQ(out[i].latency_ms, 16);
    }
    EXPECT_EQ(r.strokes[0].engagement.predicted, in.size());
    EXPECT_EQ(r.label, "linear 16");
    EXPECT_EQ(f.settings,
              "linear extrapolation on the raw strokes: the speed of the last two samples, 16 ms "
              "ahead");
}

TEST(ReferenceRun, AnUnknownNameListsEveryFilter) {
    workbench::reference_filter f;
    std::string error;
    EXPECT_FALSE(workbench::parse_reference("median:1", f, error));
    EXPECT_EQ(error, "unknown filter \"median\" (one-euro, kalman or linear)");
}

TEST(ReferenceRun, ReadsItsChoiceStrictly) {
    struct spec_case {
        const char* text;
        bool ok;
        const char* label;
    };
    for (const spec_case& c :
         {spec_case{"one-euro", true, "one-euro 1,0.007,1"},
          spec_case{"kalman", true, "kalman 0.02,1,5,20"},
          spec_case{"kalman:0.05,2,5,10", true, "kalman 0.05,2,5,10"},
          spec_case{"one-euro:1,0.007", false, ""}, spec_case{"one-euro:1,x,1", false, ""},
          spec_case{"one-euro:0,0.007,1", false, ""}, spec_case{"kalman:0.02,1,5,-20", false, ""},
          spec_case{"one-euro:1,,1", false, ""}, spec_case{"linear", true, "linear 20"},
          spec_case{"linear:8.5", true, "linear 8.5"}, spec_case{"linear:8,1", false, ""},
          spec_case{"linear:-8", false, ""}, spec_case{"median", false, ""}}) {
        workbench::reference_filter f;
        std::string error;
        EXPECT_EQ(workbench::parse_reference(c.text, f, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(f.label, c.label);
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

}  // namespace
