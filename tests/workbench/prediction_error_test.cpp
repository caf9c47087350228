// Prediction error against the raw point one latency later, on a straight
// line at 1 px/ms whose outputs are placed at known offsets.
#include <gtest/gtest.h>

#include <cmath>

#include "workbench/figures.h"
#include "workbench/synthetic.h"

namespace {

using workbench::error_series;
using workbench::point;

// Checks the error figures against values worked out by hand. Raw points move along a horizontal
// line at 1 px/ms, so a time offset in ms equals a distance in px and `latency` doubles as an
// expected error. Most tests plan the output as a function of time, let line_run turn it into a
// one-stroke run, and compare the resulting figures; the last one checks the summary statistics
// alone.
constexpr double latency = 20;
constexpr int frames = 51;  // 400 ms at 8 ms
constexpr double period = 8;

// Times before 0 are valid and continue the line to the left, which the backwards test relies on.
// The times used here are whole ms, so rounding adds no error.
point on_line(double t) {
    return point{100 + static_cast<int32_t>(std::lround(t)), 500};
}

// Raw on the line; output from `output`; the prediction on at `latency`.
workbench::run line_run(const wt::path& output) {
    std::vector<wt::synthetic_frame> planned = wt::sampled(frames, period, on_line, output);
    // The prediction has to be switched on for each frame, because frames with it off give no
    // samples.
    for (wt::synthetic_frame& f : planned) {
        f.prediction_on = true;
        f.latency_ms = latency;
        f.predicted = f.output;
    }
    return wt::run_of({wt::stroke_of(planned)});
}

struct offset_case {
    const char* name;
    double ahead_ms;  // the output is the raw point this much later...
    int across_px;    // ...and this far off the line
    // Positive means ahead of the raw point: an output 25 ms ahead at 20 ms latency gives 25 - 20
    // = +5, one only 12 ms ahead gives -8.
    double along;     // expected signed along-path error
    double across;
    size_t against;  // steps pointing back
};

class OffsetOutput : public ::testing::TestWithParam<offset_case> {};

TEST_P(OffsetOutput, GivesItsKnownError) {
    const offset_case c = GetParam();
    const workbench::run r = line_run([&](double t) {
        // The target time falls midway between frames, as 20 ms is 2.5 periods. For frame 0 it
        // lies between x = 116 and x = 124, so the exact case reaches zero error only with the raw
        // path interpolated to 120.
        const point p = on_line(t + c.ahead_ms);
        return point{p.x, p.y + c.across_px};
    });
    const workbench::prediction_figures p =
        workbench::prediction_error(wt::frames_of_strokes(r), error_series::output, {});
    // Frames up to 400 - 20 ms have a raw point 20 ms later: 48 of them.
    EXPECT_EQ(p.samples, 48u);
    EXPECT_DOUBLE_EQ(p.min_latency_ms, latency);
    EXPECT_DOUBLE_EQ(p.max_latency_ms, latency);
    const double distance = std::hypot(c.along, c.across);
    EXPECT_NEAR(p.distance.mean, distance, 1e-9);
    EXPECT_NEAR(p.distance.p95, distance, 1e-9);
    EXPECT_NEAR(p.distance.max, distance, 1e-9);
    EXPECT_NEAR(p.along.mean, c.along, 1e-9);
    // The maximum is taken over magnitudes while the mean keeps its sign: an undershoot of 8 px
    // has mean -8 and maximum 8.
    EXPECT_NEAR(p.along.max, std::fabs(c.along), 1e-9);
    EXPECT_NEAR(p.across.mean, c.across, 1e-9);
    // A step joins two successive samples, so 48 samples make 47 steps.
    EXPECT_EQ(p.steps, 47u);
    EXPECT_EQ(p.against, c.against);
}

INSTANTIATE_TEST_SUITE_P(Offsets, OffsetOutput,
                         ::testing::Values(offset_case{"exact", latency, 0, 0, 0, 0},
                                           offset_case{"overshoot_5px", latency + 5, 0, 5, 0, 0},
                                           offset_case{"undershoot_8px", latency - 8, 0, -8, 0, 0},
                                           offset_case{"no_prediction", 0, 0, -latency, 0, 0},
                                           offset_case{"across_3px", latency, 3, 0, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PredictionError, StepsThatGoBackCountAgainst) {
    // The output runs the other way along the line.
    const workbench::run r = line_run([](double t) { return on_line(-t); });
    const workbench::prediction_figures p =
        workbench::prediction_error(wt::frames_of_strokes(r), error_series::output, {});
    EXPECT_EQ(p.steps, 47u);
    EXPECT_EQ(p.against, 47u);
}

TEST(PredictionError, TheRawSeriesIsTheErrorOfNoPrediction) {
    // The output is placed far ahead on purpose: measured by mistake, it would give +80 px along
    // the path instead of the -20 px of the raw point.
    const workbench::run r = line_run([](double t) { return on_line(t + 100); });
    const std::vector<workbench::stroke_frames> strokes = wt::frames_of_strokes(r);
    const workbench::prediction_figures raw =
        workbench::prediction_error(strokes, error_series::raw, {});
    EXPECT_NEAR(raw.distance.mean, latency, 1e-9);
    EXPECT_NEAR(raw.along.mean, -latency, 1e-9);
}

TEST(PredictionError, SkipsFramesWithThePredictionOffAndUsesEachFramesLatency) {
    std::vector<wt::synthetic_frame> planned = wt::sampled(frames, period, on_line, on_line);
    for (size_t i = 0; i < planned.size(); ++i) {
        // The first ten frames share the 10 ms latency of the next twenty, so the latency range
        // cannot reveal whether they were skipped; the sample count does, with 37 rather than 47.
        planned[i].prediction_on = i >= 10;
        planned[i].latency_ms = i < 30 ? 10 : 30;
    }
    const workbench::run r = wt::run_of({wt::stroke_of(planned)});
    const workbench::prediction_figures p =
        workbench::prediction_error(wt::frames_of_strokes(r), error_series::output, {});
    // Frames 10..29 at 10 ms, 30..46 at 30 ms (frame 46 is at 368 ms).
    EXPECT_EQ(p.samples, 20u + 17u);
    EXPECT_DOUBLE_EQ(p.min_latency_ms, 10);
    EXPECT_DOUBLE_EQ(p.max_latency_ms, 30);
    EXPECT_NEAR(p.distance.max, 30, 1e-9);
    // The nearest rank is ceil(0.95 * 37) = 36, well past the twenty 10 px errors, so it lands
    // among the 30 px ones.
    EXPECT_NEAR(p.distance.p95, 30, 1e-9);
    EXPECT_NEAR(p.distance.mean, (20 * 10 + 17 * 30) / 37.0, 1e-9);
}

TEST(PredictionError, AnotherRunsOutputNeedsTheSameFrames) {
    // This run's own output is exactly on target, so a mean error of 20 px can come only from the
    // other run's output.
    const workbench::run a = line_run([](double t) { return on_line(t + latency); });
    const workbench::run b = line_run([](double t) { return on_line(t); });
    const std::vector<workbench::stroke_frames> fa = wt::frames_of_strokes(a);
    const std::vector<workbench::stroke_frames> fb = wt::frames_of_strokes(b);
    const workbench::prediction_figures p =
        workbench::prediction_error(fa, error_series::other_output, {}, &fb);
    EXPECT_NEAR(p.distance.mean, latency, 1e-9);

    std::vector<workbench::stroke_frames> shorter = fb;
    // A single missing frame voids the whole comparison instead of limiting it to the frames both
    // have. Passing no other run gives no samples either.
    shorter[0].pop_back();
    EXPECT_EQ(workbench::prediction_error(fa, error_series::other_output, {}, &shorter).samples,
              0u);
    EXPECT_EQ(workbench::prediction_error(fa, error_series::other_output, {}).samples, 0u);
}

TEST(PredictionError, PercentileIsTheNearestRank) {
    std::vector<double> values;
    for (int i = 1; i <= 40; ++i) {
        values.push_back(i);
    }
    const workbench::summary s = workbench::summarize(values);
    EXPECT_EQ(s.count, 40u);
    EXPECT_DOUBLE_EQ(s.mean, 20.5);
    EXPECT_DOUBLE_EQ(s.p95, 38);  // ceil(0.95 * 40) = 38th value
    EXPECT_DOUBLE_EQ(s.max, 40);
    // With one value the rank is ceil(0.95) = 1, the value itself. An empty list is accepted and
    // reports a count of 0.
    EXPECT_DOUBLE_EQ(workbench::summarize({7}).p95, 7);
    EXPECT_EQ(workbench::summarize({}).count, 0u);
}

}  // namespace
