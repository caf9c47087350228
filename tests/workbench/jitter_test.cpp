// Jitter on a still finger whose noise is known exactly.
#include <gtest/gtest.h>

#include <cmath>

#include "workbench/figures.h"
#include "workbench/synthetic.h"

namespace {

using workbench::point;

// Every offset of {-2..2} x {-2..2} once, in a scrambled order: mean 0 and
// an RMS distance from the mean of exactly 2 px.
std::vector<point> all_offsets() {
    std::vector<point> offsets;
    for (int k = 0; k < 25; ++k) {
        const int m = (k * 7) % 25;
        offsets.push_back(point{m % 5 - 2, m / 5 - 2});
    }
    return offsets;
}

struct jitter_case {
    const char* name;
    int output_divisor;  // output noise = raw noise / divisor; 0: output held at the centre
    double output_rms;
    double ratio;
};

class StillFinger : public ::testing::TestWithParam<jitter_case> {};

TEST_P(StillFinger, GivesTheNoiseSpreadAndRatio) {
    const jitter_case c = GetParam();
    const std::vector<point> noise = all_offsets();
    std::vector<wt::synthetic_frame> frames;
    for (size_t i = 0; i < noise.size(); ++i) {
        // Noise doubled on the raw side so that halving it stays whole.
        const point raw{600 + 2 * noise[i].x, 900 + 2 * noise[i].y};
        const point out = c.output_divisor == 0 ? point{600, 900}
                                                : point{600 + 2 * noise[i].x / c.output_divisor,
                                                        900 + 2 * noise[i].y / c.output_divisor};
        frames.push_back(wt::synthetic_frame{8.0 * static_cast<double>(i), raw, out, raw});
    }
    const workbench::run r = wt::run_of({wt::stroke_of(frames)});
    workbench::figure_settings settings;
    settings.still_range_cm = 0.06;  // 8.76 px at 146 px/cm: the whole +-4 px pattern
    const workbench::jitter_figures j =
        workbench::jitter(wt::frames_of_strokes(r), settings, r.pixel_density);
    ASSERT_EQ(j.stretches, 1u);
    EXPECT_EQ(j.frames, 25u);
    EXPECT_DOUBLE_EQ(j.duration_ms, 24 * 8.0);
    EXPECT_NEAR(j.raw_rms_px, 4.0, 1e-12);
    EXPECT_NEAR(j.output_rms_px, c.output_rms, 1e-12);
    ASSERT_TRUE(j.ratio_defined);
    EXPECT_NEAR(j.ratio, c.ratio, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StillFinger,
                         ::testing::Values(jitter_case{"passed_through", 1, 4.0, 1.0},
                                           jitter_case{"halved", 2, 2.0, 0.5},
                                           jitter_case{"held", 0, 0.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Jitter, StillStretchEndsWhereTheFingerMovesOff) {
    // 20 still frames with one pixel of noise, then a move at 1 px/ms.
    const auto raw = [](double t) {
        const int i = static_cast<int>(t / 8);
        if (i < 20) {
            return point{300 + (i % 2), 300};
        }
        return point{300 + static_cast<int>(t - 19 * 8), 300};
    };
    const workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(60, 8, raw, raw))});
    const workbench::jitter_figures j =
        workbench::jitter(wt::frames_of_strokes(r), {}, r.pixel_density);
    // The first moving frame is 8 px on, beyond the 7.3 px of a still stretch.
    EXPECT_EQ(j.stretches, 1u);
    EXPECT_EQ(j.frames, 20u);
    EXPECT_NEAR(j.raw_rms_px, 0.5, 1e-12);
}

TEST(Jitter, TooShortOrMovingGivesNoStretch) {
    const auto still = [](double) { return point{10, 10}; };
    const auto moving = [](double t) { return point{10 + static_cast<int>(t), 10}; };
    workbench::figure_settings settings;
    // 12 frames over 88 ms: shorter than the 100 ms a stretch needs.
    const workbench::run short_still =
        wt::run_of({wt::stroke_of(wt::sampled(12, 8, still, still))});
    EXPECT_EQ(workbench::jitter(wt::frames_of_strokes(short_still), settings, 146).stretches, 0u);
    const workbench::run move = wt::run_of({wt::stroke_of(wt::sampled(50, 8, moving, moving))});
    const workbench::jitter_figures j =
        workbench::jitter(wt::frames_of_strokes(move), settings, 146);
    EXPECT_EQ(j.stretches, 0u);
    EXPECT_FALSE(j.ratio_defined);
}

TEST(Jitter, NoRatioWhenTheRawPointDoesNotMove) {
    const auto still = [](double) { return point{10, 10}; };
    const auto wobble = [](double t) { return point{10 + static_cast<int>(t / 8) % 2, 10}; };
    const workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(30, 8, still, wobble))});
    const workbench::jitter_figures j = workbench::jitter(wt::frames_of_strokes(r), {}, 146);
    ASSERT_EQ(j.stretches, 1u);
    EXPECT_NEAR(j.output_rms_px, 0.5, 1e-12);
    EXPECT_FALSE(j.ratio_defined);
}

}  // namespace
