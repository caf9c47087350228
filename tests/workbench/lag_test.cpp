// Lag on straight lines at known speeds, through outputs of known delay.
#include <gtest/gtest.h>

#include <cmath>

#include "workbench/figures.h"
#include "workbench/synthetic.h"

namespace {

using workbench::point;

struct line_case {
    const char* name;
    double vx, vy;     // px/ms
    double period_ms;  // frame period
    double delay_ms;   // the output is the raw point this much earlier
};

class DelayedLine : public ::testing::TestWithParam<line_case> {};

// The output is the raw path delayed: it rests at the touch-down point for
// the first `delay` ms, then follows the raw point that much later. The best
// shift is the delay, and a frame at time t trails by the speed times
// min(t, delay).
TEST_P(DelayedLine, GivesTheDelayAndItsTrailingDistance) {
    const line_case c = GetParam();
    const auto raw = [&](double t) {
        return point{static_cast<int32_t>(std::lround(200 + c.vx * t)),
                     static_cast<int32_t>(std::lround(700 + c.vy * t))};
    };
    const auto output = [&](double t) { return raw(std::max(0.0, t - c.delay_ms)); };
    const int count = 80;
    const workbench::run r =
        wt::run_of({wt::stroke_of(wt::sampled(count, c.period_ms, raw, output))});
    const workbench::lag_figures l = workbench::lag(wt::frames_of_strokes(r), {}, r.pixel_density);

    const double speed = std::hypot(c.vx, c.vy);
    double trailing = 0;
    for (int i = 0; i < count; ++i) {
        trailing += speed * std::min(i * c.period_ms, c.delay_ms);
    }
    trailing /= count;
    ASSERT_EQ(l.stretches, 1u);
    EXPECT_EQ(l.frames, static_cast<size_t>(count));
    EXPECT_NEAR(l.shift_ms, c.delay_ms, 0.05);
    EXPECT_NEAR(l.trailing_px, trailing, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Lines, DelayedLine,
                         ::testing::Values(line_case{"right_1px_ms_16ms", 1.0, 0.0, 8, 16},
                                           line_case{"up_half_px_ms_12ms", 0.0, -0.5, 8, 12},
                                           line_case{"diagonal_1px_ms_20ms", 0.6, 0.8, 10, 20},
                                           line_case{"left_3px_ms_no_delay", -3.0, 0.0, 8, 0},
                                           line_case{"off_grid_delay_6_25ms", 4.0, -8.0, 8, 6.25}),
                         [](const auto& info) { return std::string(info.param.name); });

// A moving average y += a (x - y) on a ramp trails by T (1 - a) / a: 8 ms
// for a = 0.5 at 8 ms frames, 24 ms for a = 0.25. It starts settled, as if
// the ramp had begun before the stroke.
TEST(Lag, SettledMovingAverageOfARampTrailsByItsKnownDelay) {
    for (const double a : {0.5, 0.25}) {
        const double period = 8;
        const double delay = period * (1 - a) / a;
        const double vx = 1.5, vy = 2.0;  // 2.5 px/ms, whole pixels per frame
        std::vector<wt::synthetic_frame> frames;
        double yx = 100 - vx * delay, yy = 100 - vy * delay;
        for (int i = 0; i < 200; ++i) {
            const double t = i * period;
            const double rx = 100 + vx * t, ry = 100 + vy * t;
            if (i > 0) {
                yx += a * (rx - yx);
                yy += a * (ry - yy);
            }
            const point raw{static_cast<int32_t>(std::lround(rx)),
                            static_cast<int32_t>(std::lround(ry))};
            const point out{static_cast<int32_t>(std::lround(yx)),
                            static_cast<int32_t>(std::lround(yy))};
            frames.push_back(wt::synthetic_frame{t, raw, out, raw});
        }
        const workbench::run r = wt::run_of({wt::stroke_of(frames)});
        const workbench::lag_figures l =
            workbench::lag(wt::frames_of_strokes(r), {}, r.pixel_density);
        ASSERT_EQ(l.stretches, 1u) << a;
        EXPECT_NEAR(l.shift_ms, delay, 0.1) << a;
        EXPECT_NEAR(l.trailing_px, 2.5 * delay, 1e-9) << a;
    }
}

TEST(Lag, NoSteadyStretchOnAStillOrShortStroke) {
    const auto still = [](double) { return point{50, 50}; };
    const auto line = [](double t) { return point{50 + static_cast<int>(t), 50}; };
    const workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(100, 8, still, still)),
                                         wt::stroke_of(wt::sampled(5, 8, line, line))});
    const workbench::lag_figures l = workbench::lag(wt::frames_of_strokes(r), {}, r.pixel_density);
    EXPECT_EQ(l.stretches, 0u);
    EXPECT_EQ(l.frames, 0u);
}

TEST(Lag, ATurnSplitsTheMovementIntoTwoStretches) {
    // 400 ms right at 1 px/ms, then 400 ms down.
    const auto raw = [](double t) {
        return t <= 400 ? point{static_cast<int>(t), 0} : point{400, static_cast<int>(t - 400)};
    };
    const workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(101, 8, raw, raw))});
    const std::vector<workbench::stroke_frames> strokes = wt::frames_of_strokes(r);
    const workbench::lag_figures l = workbench::lag(strokes, {}, r.pixel_density);
    EXPECT_EQ(l.stretches, 2u);
    EXPECT_NEAR(l.shift_ms, 0, 1e-9);
    EXPECT_NEAR(l.trailing_px, 0, 1e-9);
}

}  // namespace
