// What the figures of a recording without truth rest on: the still range
// fitted to the recording's own noise, and the settling after a stop kept
// apart from the jitter and the offset at rest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "panel/synthetic_strokes.h"
#include "workbench/figure_basis.h"
#include "workbench/figures.h"
#include "workbench/stretches.h"
#include "workbench/synthetic.h"

namespace {

// The simulated panel's strokes as a run whose output is the raw input,
// and per frame whether the true finger had rested 100 ms on its point.
workbench::run recorded_run(const std::vector<panel::simulated_stroke>& strokes,
                            std::vector<std::vector<bool>>& resting) {
    std::vector<workbench::stroke> out;
    resting.clear();
    for (const panel::simulated_stroke& s : strokes) {
        std::vector<wt::synthetic_frame> frames;
        std::vector<bool> rest;
        for (size_t i = 0; i < s.reports.size(); ++i) {
            const panel::panel_report& r = s.reports[i];
            // A dropped report or one that changes nothing sends no frame.
            if (!r.sent ||
                (!frames.empty() && frames.back().raw.x == r.x && frames.back().raw.y == r.y)) {
                continue;
            }
            const workbench::point p{r.x, r.y};
            frames.push_back(
                {static_cast<double>(r.time_us - s.reports[0].time_us) / 1000, p, p, p});
            size_t k = i;
            while (k > 0 && s.truth[k - 1].x == s.truth[i].x && s.truth[k - 1].y == s.truth[i].y) {
                --k;
            }
            rest.push_back(s.truth[i].time_us - s.truth[k].time_us >= 100000);
        }
        out.push_back(wt::stroke_of(frames));
        resting.push_back(rest);
    }
    return wt::run_of(out);
}

panel::panel_model simulated_panel(double sigma, double ar1) {
    panel::panel_model m;
    m.interval_median_ms = 8;
    m.interval_p5_ms = 7.7;
    m.interval_p95_ms = 8.3;
    m.still_x = {sigma, ar1};
    m.still_y = {sigma * 1.2, ar1};
    return m;
}

struct noise_case {
    const char* name;
    double sigma;
    double ar1;
};

class FittedStillRange : public ::testing::TestWithParam<noise_case> {};

// Time between frames that both rest, and of it the time within a still
// stretch of the range the recording's own fit gives.
TEST_P(FittedStillRange, CoversMostOfTheTrueRest) {
    const noise_case c = GetParam();
    std::vector<std::vector<bool>> resting;
    const workbench::run r =
        recorded_run(panel::simulate_strokes(simulated_panel(c.sigma, c.ar1), 7, {}), resting);
    workbench::run_strokes reader(r);
    workbench::figure_basis basis;
    ASSERT_TRUE(workbench::fit_still_range(reader, 146, 0.05, basis));
    if (c.sigma >= 2) {
        EXPECT_EQ(basis.still_source, "fitted") << basis.still_why;
    }
    workbench::figure_settings settings;
    settings.still_range_cm = basis.still_range_cm;
    double rest = 0, covered = 0;
    const std::vector<workbench::stroke_frames> strokes = wt::frames_of_strokes(r);
    for (size_t s = 0; s < strokes.size(); ++s) {
        const workbench::stroke_frames& f = strokes[s];
        std::vector<bool> still(f.size(), false);
        for (const workbench::stretch& st : workbench::still_stretches(f, settings, 146)) {
            for (size_t i = st.first; i <= st.last; ++i) {
                still[i] = true;
            }
        }
        for (size_t i = 1; i < f.size(); ++i) {
            if (resting[s][i] && resting[s][i - 1]) {
                rest += f[i].t_ms - f[i - 1].t_ms;
                covered += still[i] && still[i - 1] ? f[i].t_ms - f[i - 1].t_ms : 0;
            }
        }
    }
    std::printf(
        "sigma %.1f ar1 %.1f: range %.3f cm, rest %.2f s, in still stretches %.2f s (%.0f %%)\n",
        c.sigma, c.ar1, basis.still_range_cm, rest / 1000, covered / 1000, 100 * covered / rest);
    EXPECT_GT(rest, 3000);
    EXPECT_GE(covered, 0.5 * rest);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, FittedStillRange,
    ::testing::Values(noise_case{"half_px_white", 0.5, 0}, noise_case{"one_px", 1, 0.35},
                      noise_case{"two_px_correlated", 2, 0.7}, noise_case{"three_px", 3, 0.2},
                      noise_case{"four_px_white", 4, 0}, noise_case{"four_px_correlated", 4, 0.7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedStillRange, KeepsTheLeastRangeWhereNothingRests) {
    // A steady swipe: no rest to fit the noise to.
    const workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(
        60, 8,
        [](double t) {
            return workbench::point{100 + static_cast<int>(t), 200};
        },
        [](double t) {
            return workbench::point{100 + static_cast<int>(t), 200};
        }))});
    workbench::run_strokes reader(r);
    workbench::figure_basis basis;
    ASSERT_TRUE(workbench::fit_still_range(reader, 146, 0.05, basis));
    EXPECT_EQ(basis.still_source, "not fitted");
    EXPECT_DOUBLE_EQ(basis.still_range_cm, 0.05);
}

// A fast approach, then the raw finger still at x = 600 for a second while
// the output comes in from 30 px short, falling off with 50 ms, and rests
// 3 px past it.
workbench::run stop_with_offset() {
    std::vector<wt::synthetic_frame> frames;
    for (int i = 0; i < 5; ++i) {
        const workbench::point p{500 + 20 * i, 400};
        frames.push_back({8.0 * i, p, p, p});
    }
    for (int i = 0; i <= 125; ++i) {
        const double t = 8.0 * i;
        const workbench::point raw{600 + (i % 2), 400};
        const workbench::point out{603 - static_cast<int>(std::lround(33 * std::exp(-t / 50))),
                                   400};
        frames.push_back({40 + t, raw, out, raw});
    }
    return wt::run_of({wt::stroke_of(frames)});
}

workbench::figure_settings settling_apart() {
    workbench::figure_settings s;
    s.settling_apart = true;
    return s;
}

TEST(Settling, IsTimedApartFromTheJitterAndTheRestOffsetShows) {
    const workbench::run_figures f =
        workbench::compute_figures(stop_with_offset(), settling_apart());
    // The output comes within 7.3 px (0.05 cm) of where it rests once
    // 33 e^(-t/50) <= 7.3 px: after 75.4 ms, at the frame of 80 ms.
    ASSERT_EQ(f.settling.stops, 1u);
    ASSERT_EQ(f.settling.settled, 1u);
    EXPECT_DOUBLE_EQ(f.settling.settle_ms.max, 80);
    EXPECT_DOUBLE_EQ(f.settling.left_out_ms, 80);
    // The jitter sees the settled frames only: a few px of the tail of the
    // approach, not the 30 px it came from.
    ASSERT_EQ(f.jitter.stretches, 1u);
    EXPECT_EQ(f.jitter.frames, 116u);
    EXPECT_LT(f.jitter.output_rms_px, 2.0);
    // The output rests 2.5 px from the raw mean (600.5) and a little more
    // while the tail fades: a standing offset the jitter does not show.
    ASSERT_EQ(f.rest_offset.stretches, 1u);
    EXPECT_GT(f.rest_offset.offset_px.mean, 2.0);
    EXPECT_LT(f.rest_offset.offset_px.mean, 2.5);

    // Without it (as quillon-tune scores) the jitter takes the whole stretch,
    // the approach's 30 px included.
    const workbench::run_figures whole = workbench::compute_figures(stop_with_offset());
    EXPECT_EQ(whole.jitter.frames, 126u);
    EXPECT_GT(whole.jitter.output_rms_px, 2 * f.jitter.output_rms_px);
    EXPECT_FALSE(whole.settling.measured);
}

TEST(Settling, AnOutputThatNeverComesToRestIsNotMeasured) {
    // The raw finger still, the output drifting away 1 px a frame.
    std::vector<wt::synthetic_frame> frames;
    for (int i = 0; i < 40; ++i) {
        frames.push_back({8.0 * i, {600, 400}, {600 + 3 * i, 400}, {600, 400}});
    }
    const workbench::run_figures f =
        workbench::compute_figures(wt::run_of({wt::stroke_of(frames)}), settling_apart());
    EXPECT_EQ(f.jitter.stretches, 1u);
    EXPECT_EQ(f.jitter.frames, 0u);
    EXPECT_FALSE(f.jitter.ratio_defined);
    EXPECT_EQ(f.rest_offset.stretches, 0u);
    EXPECT_EQ(f.settling.stops, 0u);  // at touch-down: no stop
    EXPECT_DOUBLE_EQ(f.settling.left_out_ms, 39 * 8.0);
}

}  // namespace
