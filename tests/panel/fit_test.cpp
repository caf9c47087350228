// The fit recovers the noise and timing of simulated panels.
#include <gtest/gtest.h>

#include <cmath>

#include "panel/panel_fit.h"
#include "workbench/stretches.h"
#include "panel/synthetic_strokes.h"

namespace {

// What a recording of the simulated strokes gives the fit: the reports
// the panel sent that changed a coordinate (the kernel sends no empty frame).
std::vector<panel::raw_stroke> recorded(const std::vector<panel::simulated_stroke>& strokes) {
    std::vector<panel::raw_stroke> out;
    for (const panel::simulated_stroke& s : strokes) {
        panel::raw_stroke raw;
        for (const panel::panel_report& r : s.reports) {
            // The comparison is with the last report kept, so a run of equal positions leaves its
            // first report and then a longer gap. Positions (5,5), (5,5), (6,5) at 0, 8 and 16 ms
            // give entries at 0 and 16 ms.
            if (!r.sent || (!raw.empty() && raw.back().x == r.x && raw.back().y == r.y)) {
                continue;
            }
            raw.push_back({static_cast<double>(r.time_us) / 1000, static_cast<double>(r.x),
                           static_cast<double>(r.y)});
        }
        // A stroke goes in even when none of its reports was sent, so the result has one entry per
        // simulated stroke, in the same order.
        out.push_back(raw);
    }
    return out;
}

// Builds a panel with known noise and timing. The y noise is 1.2 times the x noise, so a fit that
// mixed up the axes would miss its expected values. Steps and drop rate stay at the model's
// defaults unless a test sets them afterwards.
panel::panel_model simulated_panel(double sigma, double ar1, double interval) {
    panel::panel_model m;
    m.density_px_per_cm = 146;
    m.interval_median_ms = interval;
    m.interval_p5_ms = interval - 0.3;
    m.interval_p95_ms = interval + 0.3;
    m.still_x = {sigma, ar1};
    m.still_y = {sigma * 1.2, ar1};
    return m;
}

// One simulated panel, used by both parameterized suites here. The sigma is that of x in pixels;
// the name becomes part of the test's name, so it must be unique within a suite and made of
// letters, digits and underscores.
struct fit_case {
    const char* name;
    double sigma;
    double ar1;
    double interval_ms;
};

class FitRecovers : public ::testing::TestWithParam<fit_case> {};

TEST_P(FitRecovers, NoiseAndIntervalOfTheSimulatedPanel) {
    const fit_case c = GetParam();
    // Two seeds' strokes pooled: about 8 s of rest.
    std::vector<panel::raw_stroke> strokes;
    for (uint64_t seed : {11u, 12u}) {
        const auto more = recorded(
            panel::simulate_strokes(simulated_panel(c.sigma, c.ar1, c.interval_ms), seed, {}));
        // The second seed's strokes are appended as strokes of their own, so no false gap arises
        // between the two runs.
        strokes.insert(strokes.end(), more.begin(), more.end());
    }
    const panel::panel_model fit = panel::fit_panel(strokes, 146, "option");
    EXPECT_NEAR(fit.interval_median_ms, c.interval_ms, 0.5);
    // The sigma tolerance is relative, 15 percent: 0.075 px for a sigma of 0.5 and 0.6 px for 4.
    // The ar1 tolerance below is absolute, because several cases expect 0, where a relative one
    // would leave no room.
    EXPECT_NEAR(fit.still_x.sigma, c.sigma, 0.15 * c.sigma);
    EXPECT_NEAR(fit.still_y.sigma, 1.2 * c.sigma, 0.15 * 1.2 * c.sigma);
    EXPECT_NEAR(fit.still_x.ar1, c.ar1, 0.15);
    EXPECT_NEAR(fit.still_y.ar1, c.ar1, 0.15);
    // The four holds of each seed are found, for at least half their time.
    EXPECT_GE(fit.still_duration_ms, 0.5 * 2 * (300 + 700 + 1200 + 2000));
    // Whole-pixel steps must be found even under 4 px of noise; simulated_panel sets no step
    // itself.
    EXPECT_EQ(fit.step_x, 1);
    // No report was dropped: gaps where nothing changed are no drops.
    EXPECT_LT(fit.drop_rate, 0.002);
}

INSTANTIATE_TEST_SUITE_P(Panels, FitRecovers,
                         ::testing::Values(fit_case{"calm_white", 0.5, 0.0, 8},
                                           fit_case{"calm_correlated", 0.5, 0.7, 8},
                                           fit_case{"one_px", 1, 0.3, 8},
                                           fit_case{"two_px_slow_reports", 2, 0.5, 13.9},
                                           fit_case{"four_px_white", 4, 0.0, 8},
                                           fit_case{"four_px_correlated", 4, 0.7, 8},
                                           fit_case{"three_px_fast_reports", 3, 0.2, 4.2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The steps differ between x and y so that an exchange of the axes shows. The grid, the drops and
// the noise act together here, as they would in one recording.
TEST(FitPanel, StepDropsAndAreaOfTheRecording) {
    panel::panel_model m = simulated_panel(3, 0.2, 10);
    m.step_x = 4;
    m.step_y = 2;
    m.drop_rate = 0.05;
    const panel::panel_model fit =
        panel::fit_panel(recorded(panel::simulate_strokes(m, 5, {})), 146, "option");
    EXPECT_EQ(fit.step_x, 4);
    EXPECT_EQ(fit.step_y, 2);
    // Drops are counted where the finger moved across the gap: most of them.
    EXPECT_GT(fit.drop_rate, 0.02);
    // The upper bound stands a little above the simulated 0.05: counting unchanged positions as
    // drops as well would push the rate past it.
    EXPECT_LT(fit.drop_rate, 0.06);
    EXPECT_NEAR(fit.interval_median_ms, 10, 0.5);
    // 3 * 146 is 438 px, so the strokes must have spread over more than 3 cm in x.
    EXPECT_GT(fit.x_max - fit.x_min, 3 * 146);
}

TEST(FitPanel, ModelRoundTripsThroughItsJson) {
    panel::panel_model m = simulated_panel(1.5, 0.4, 9);
    // The density given here is 120 although the strokes were simulated at 146. The fit has to
    // store the argument and its source label, which the checks on the model read back rely on.
    const panel::panel_model fit =
        panel::fit_panel(recorded(panel::simulate_strokes(m, 3, {})), 120, "recording");
    panel::panel_model back;
    int line = 0;
    std::string error;
    ASSERT_TRUE(panel::read_model(panel::model_json(fit), back, line, error))
        << line << ": " << error;
    // The sigma is compared relative to its size and the interval in absolute milliseconds, which
    // leaves room for rounding in the text. The density and its source must come back exactly.
    EXPECT_NEAR(back.still_x.sigma, fit.still_x.sigma, 1e-5 * fit.still_x.sigma);
    EXPECT_NEAR(back.interval_median_ms, fit.interval_median_ms, 1e-5);
    EXPECT_EQ(back.density_px_per_cm, 120);
    EXPECT_EQ(back.density_source, "recording");
    ASSERT_EQ(fit.moving.size(), 5u);
    // The last of the five speed bands is open upwards, so its upper end is infinity and not a
    // number of cm/s.
    EXPECT_TRUE(std::isinf(fit.moving.back().high_cm_s));
}

TEST(FitPanel, NoRestGivesNoStillNoise) {
    // A line at 10 cm/s only: nothing rests, so the still noise is not measured.
    std::vector<panel::raw_stroke> strokes(1);
    for (int i = 0; i < 100; ++i) {
        // 10 cm/s is 0.08 cm in 8 ms, and 0.08 * 146 px is the 11.68 px added per report. With y
        // constant the whole speed lies in x.
        strokes[0].push_back({8.0 * i, 100 + 11.68 * i, 300});
    }
    const panel::panel_model fit = panel::fit_panel(strokes, 146, "assumed");
    EXPECT_EQ(fit.still_stretches, 0u);
    // NaN marks a value that was not measured. It compares unequal even to itself, hence isnan
    // here, and JSON has no way to write it, so the document must hold null instead.
    EXPECT_TRUE(std::isnan(fit.still_x.sigma));
    EXPECT_NE(panel::model_json(fit).find("\"x\": {\"sigma\": null, \"ar1\": null}"),
              std::string::npos);
}

// A document that read_model must refuse, with the line it must name and a part of the message it
// must give.
struct bad_model {
    const char* name;
    const char* text;
    int line;
    const char* error;
};

class ModelRefused : public ::testing::TestWithParam<bad_model> {};

TEST_P(ModelRefused, WithItsLine) {
    panel::panel_model m;
    int line = 0;
    std::string error;
    ASSERT_FALSE(panel::read_model(GetParam().text, m, line, error));
    EXPECT_EQ(line, GetParam().line);
    // The expected text is searched for within the message, so the wording around it may change
    // without breaking the test.
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ModelRefused,
    ::testing::Values(
        bad_model{"not_json", "{\n  \"density_px_per_cm\": 146,\n  oops\n}", 3, "expected a key"},
        bad_model{"no_interval", "{\"density_px_per_cm\": 146}", 1, "interval_ms.median"},
        bad_model{"text_density",
                  "{\"density_px_per_cm\": \"x\", \"interval_ms\": {\"median\": 8}}", 1,
                  "not a number"},
        bad_model{"twice", "{\"a\": 1,\n\"a\": 2}", 2, "given twice"},
        bad_model{"array", "[1, 2]", 1, "JSON object"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ---- The workbench's still stretches with the threshold the fitted model
// gives cover most of the time the true finger rests; with the fixed
// 0.05 cm they miss most of it on a noisy panel.
namespace {

// Seconds of each stroke's frames that lie in true rest (truth unchanged
// for 100 ms or more), and of them those within a still stretch.
void rest_coverage(const std::vector<panel::simulated_stroke>& strokes, double range_cm,
                   double& rest_s, double& covered_s) {
    workbench::figure_settings settings;
    settings.still_range_cm = range_cm;
    // The totals are set to zero here and then run over all strokes, so what the caller had in
    // them doesn't matter.
    rest_s = covered_s = 0;
    for (const panel::simulated_stroke& s : strokes) {
        workbench::stroke_frames frames;
        std::vector<bool> resting;
        // The index i runs over reports and truth alike, which must have the same length. The
        // vectors frames and resting grow together, one entry per sent report, so their index
        // falls behind i after a dropped report.
        for (size_t i = 0; i < s.reports.size(); ++i) {
            const panel::panel_report& r = s.reports[i];
            if (!r.sent) {
                continue;
            }
            workbench::frame_point f;
            f.t_ms = static_cast<double>(r.time_us - s.reports.front().time_us) / 1000;
            f.raw = {static_cast<double>(r.x), static_cast<double>(r.y)};
            // No filter runs here, so the raw position stands in for output and prediction too.
            f.output = f.predicted = f.raw;
            frames.push_back(f);
            // At rest when the truth stood on this point for the last 100 ms.
            size_t k = i;
            // Exact comparison of the coordinates works because a simulated hold rests on one
            // point to the bit. Dropped reports count in this walk as well, since the truth goes
            // on without them. A point reached at 40 ms is not yet at rest at 136 ms (96 ms) but
            // is at 144 ms (104 ms).
            while (k > 0 && s.truth[k - 1].x == s.truth[i].x && s.truth[k - 1].y == s.truth[i].y) {
                --k;
            }
            resting.push_back(s.truth[i].time_us - s.truth[k].time_us >= 100000);
        }
        std::vector<bool> still(frames.size(), false);
        for (const workbench::stretch& st : workbench::still_stretches(frames, settings, 146)) {
            // A stretch includes its last frame, and its bounds are indexes into frames, not into
            // the stroke's reports.
            for (size_t i = st.first; i <= st.last; ++i) {
                still[i] = true;
            }
        }
        for (size_t i = 1; i < frames.size(); ++i) {
            const double dt = (frames[i].t_ms - frames[i - 1].t_ms) / 1000;
            // A time step counts when both its ends qualify. The covered time is added inside the
            // rest test, so it can't exceed the rest.
            if (resting[i] && resting[i - 1]) {
                rest_s += dt;
                if (still[i] && still[i - 1]) {
                    covered_s += dt;
                }
            }
        }
    }
}

class StillThreshold : public ::testing::TestWithParam<fit_case> {};

TEST_P(StillThreshold, FollowsTheFittedNoiseAndCoversTheRest) {
    const fit_case c = GetParam();
    const auto strokes =
        panel::simulate_strokes(simulated_panel(c.sigma, c.ar1, c.interval_ms), 21, {});
    const panel::panel_model fit = panel::fit_panel(recorded(strokes), 146, "option");
    double rest = 0, covered = 0;
    rest_coverage(strokes, panel::still_range_cm(fit, 0.05), rest, covered);
    // Guards the ratio below, which would hold trivially with no rest at all. The holds of one
    // seed last 4.2 s, and losing the first 100 ms of each of the four leaves about 3.8 s.
    EXPECT_GT(rest, 3.5);
    EXPECT_GE(covered, 0.5 * rest) << covered << " of " << rest << " s";
}

INSTANTIATE_TEST_SUITE_P(Panels, StillThreshold,
                         ::testing::Values(fit_case{"calm_white", 0.5, 0.0, 8},
                                           fit_case{"one_px", 1, 0.3, 8},
                                           fit_case{"two_px_correlated", 2, 0.7, 8},
                                           fit_case{"three_px_slow_reports", 3, 0.2, 13.9},
                                           fit_case{"four_px_white", 4, 0.0, 8},
                                           fit_case{"four_px_correlated", 4, 0.7, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StillThreshold, FixedRangeMissesTheRestOfANoisyPanel) {
    // At 146 px per cm the fixed 0.05 cm is 7.3 px, while noise with a sigma of 4 px already spans
    // 8 px from one sigma below the point to one above. The strict comparison below also fails if
    // no rest was found.
    const auto strokes = panel::simulate_strokes(simulated_panel(4, 0, 8), 21, {});
    double rest = 0, covered = 0;
    rest_coverage(strokes, 0.05, rest, covered);
    EXPECT_LT(covered, 0.1 * rest) << covered << " of " << rest << " s";
}

}  // namespace
