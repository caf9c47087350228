// Prediction jitter and overshoot at lift-off on strokes whose answers are
// known: a straight line at 1 px/ms with outputs at planned offsets.
#include <gtest/gtest.h>

#include <cmath>

#include "workbench/figures.h"
#include "workbench/synthetic.h"

namespace {

using workbench::point;

constexpr double period = 8;

point moving(double t, int dx, int dy) {
    return point{100 + dx * static_cast<int32_t>(std::lround(t)),
                 500 + dy * static_cast<int32_t>(std::lround(t))};
}

std::vector<workbench::stroke_frames> frames_with(int count, const wt::path& raw,
                                                  const wt::path& output, bool prediction) {
    std::vector<wt::synthetic_frame> planned = wt::sampled(count, period, raw, output);
    for (wt::synthetic_frame& f : planned) {
        f.prediction_on = prediction;
        f.latency_ms = 16;
    }
    return wt::frames_of_strokes(wt::run_of({wt::stroke_of(planned)}));
}

// The output one latency ahead of the raw point, plus `wobble` px across
// the line on every other frame: the error changes by `wobble` each frame.
TEST(PredictionJitter, IsTheFrameToFrameChangeOfTheError) {
    for (const int wobble : {0, 3}) {
        const auto raw = [](double t) { return moving(t, 1, 0); };
        const auto out = [&](double t) {
            const point p = moving(t + 16, 1, 0);
            const int frame = static_cast<int>(std::lround(t / period));
            return point{p.x, p.y + (frame % 2 == 0 ? 0 : wobble)};
        };
        const workbench::summary j =
            workbench::prediction_jitter(frames_with(40, raw, out, true), {});
        // Frames whose target lies past the stroke's end have no error: the
        // last two of 40 at 16 ms latency.
        EXPECT_EQ(j.count, 37u);
        EXPECT_NEAR(j.mean, wobble, 1e-9);
        EXPECT_NEAR(j.max, wobble, 1e-9);
    }
    // The prediction off: no error, no jitter.
    const auto raw = [](double t) { return moving(t, 1, 0); };
    EXPECT_EQ(workbench::prediction_jitter(frames_with(40, raw, raw, false), {}).count, 0u);
}

struct overshoot_case {
    const char* name;
    int dx, dy;   // direction of the movement, 1 px/ms per axis
    int past_px;  // the last output lies this far past the lift along the movement
    double expected;
    size_t strokes;
};

class Overshoot : public ::testing::TestWithParam<overshoot_case> {};

TEST_P(Overshoot, IsHowFarTheLastOutputRunsPastTheLift) {
    const overshoot_case c = GetParam();
    constexpr int count = 20;
    const double lift_ms = (count - 1) * period;
    const auto raw = [&](double t) { return moving(t, c.dx, c.dy); };
    const auto out = [&](double t) {
        const point p = moving(t, c.dx, c.dy);
        if (t < lift_ms) {
            return p;
        }
        // Past the lift by past_px along the movement, and 4 px across it.
        return point{p.x + c.dx * c.past_px - c.dy * 4, p.y + c.dy * c.past_px + c.dx * 4};
    };
    const workbench::overshoot_figures o =
        workbench::overshoot(frames_with(count, raw, out, false), {});
    EXPECT_EQ(o.strokes, c.strokes);
    if (c.strokes > 0) {
        const double norm = std::hypot(c.dx, c.dy);
        EXPECT_NEAR(o.distance.mean, c.expected * norm, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Overshoot,
                         ::testing::Values(overshoot_case{"right_past", 1, 0, 6, 6, 1},
                                           overshoot_case{"down_past", 0, 1, 3, 3, 1},
                                           overshoot_case{"diagonal_past", 1, 1, 2, 2, 1},
                                           overshoot_case{"stops_short", 1, 0, -5, 0, 1},
                                           overshoot_case{"finger_still", 0, 0, 5, 0, 0}),
                         [](const ::testing::TestParamInfo<overshoot_case>& info) {
                             return info.param.name;
                         });

}  // namespace
