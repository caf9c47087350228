// Lag on straight lines at known speeds, through outputs of known delay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "workbench/figure_accumulators.h"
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

namespace {

uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The search run over its kept strokes (a temporary file of the strokes
// with steady stretches, read back for the later passes) finds what the
// caller's passes over every stroke find, to the bit: with strokes that
// have no steady stretch between those that do, and with positions that
// are not whole pixels, which are not kept (the caller then passes).
TEST(LagSearch, KeptStrokesGiveTheFiguresOfPassesOverEveryStroke) {
    const auto moving = [](double delay, double speed, double offset) {
        return [=](double t) {
            const auto raw = [&](double u) {
                return workbench::vec{offset + std::round(200 + speed * u),
                                      std::round(700 - 0.5 * speed * u)};
            };
            return std::make_pair(raw(t), raw(t - delay));
        };
    };
    const auto still = [](double t) {
        const workbench::vec p{400 + std::round(std::sin(t)), 300};
        return std::make_pair(p, p);
    };
    const auto fractional = [](double t) {
        const workbench::vec raw{100 + 0.75 * t, 50 + 0.25 * t};
        return std::make_pair(raw, workbench::vec{raw.x - 3.5, raw.y - 1.25});
    };
    using path = std::function<std::pair<workbench::vec, workbench::vec>(double)>;
    const auto stroke = [](const path& p, int frames, double period) {
        workbench::stroke_frames s;
        for (int i = 0; i < frames; ++i) {
            workbench::frame_point f;
            f.t_ms = i * period;
            f.raw = p(f.t_ms).first;
            f.output = p(f.t_ms).second;
            s.push_back(f);
        }
        return s;
    };
    struct lag_case {
        const char* name;
        bool keeps;  // the strokes can be kept
        std::vector<workbench::stroke_frames> strokes;
    };
    const lag_case cases[] = {
        {"whole pixels",
         true,
         {stroke(moving(17.5, 1.5, 0), 120, 8), stroke(still, 60, 8),
          stroke(moving(23, 0.8, 40), 90, 10), stroke(still, 3, 8),
          stroke(moving(-8, 2.5, 90), 70, 8)}},
        {"fractional positions",
         false,
         {stroke(moving(9, 1.2, 0), 80, 8), stroke(fractional, 90, 8)}},
    };
    for (const lag_case& c : cases) {
        SCOPED_TRACE(c.name);
        const workbench::figure_settings settings;
        workbench::lag_search every(settings, 146);
        workbench::lag_search kept(settings, 146, true);
        size_t passes[2] = {0, 0};  // the caller's, over every stroke
        workbench::lag_search* const searches[2] = {&every, &kept};
        for (size_t k = 0; k < 2; ++k) {
            do {
                for (const workbench::stroke_frames& s : c.strokes) {
                    searches[k]->add(s);
                }
                ++passes[k];
            } while (searches[k]->end_pass());
        }
        // The search needs later passes; over kept strokes it makes them itself.
        EXPECT_GT(passes[0], 1u);
        EXPECT_EQ(passes[1], c.keeps ? 1u : passes[0]);
        EXPECT_TRUE(kept.kept());
        const workbench::lag_figures a = every.result();
        const workbench::lag_figures b = kept.result();
        EXPECT_GT(a.frames, 0u);
        EXPECT_EQ(a.stretches, b.stretches);
        EXPECT_EQ(a.frames, b.frames);
        EXPECT_EQ(bits_of(a.shift_ms), bits_of(b.shift_ms));
        EXPECT_EQ(bits_of(a.trailing_px), bits_of(b.trailing_px));
        EXPECT_EQ(bits_of(a.duration_ms), bits_of(b.duration_ms));
    }
}

}  // namespace
