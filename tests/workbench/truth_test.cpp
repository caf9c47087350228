// The truth file and the figures against it, on strokes whose answers are
// known by construction.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "workbench/figures.h"
#include "workbench/truth.h"

namespace {

using workbench::point;

// A stroke of one frame every 8 ms from `t0_ms`; raw and output as given.
workbench::stroke stroke_of(int frames, int64_t t0_ms, const std::function<point(double)>& raw,
                            const std::function<point(double)>& output) {
    // Both functions get the time since the stroke's start; t0_ms shifts only the time stamps, so
    // a path reads the same wherever the stroke lies in the run.
    workbench::stroke s;
    for (int i = 0; i < frames; ++i) {
        const double t = 8.0 * i;
        workbench::sample x;
        x.time_us = (t0_ms + 8 * i) * 1000;
        x.frame = static_cast<uint32_t>(i);
        x.raw = raw(t);
        x.output = output(t);
        x.predicted = x.raw;
        s.samples.push_back(x);
    }
    return s;
}

// True samples every 8 ms from t0_ms, from the path.
panel::truth_stroke truth_of(int frames, int64_t t0_ms,
                             const std::function<workbench::vec(double)>& at) {
    // Times are in milliseconds on the clock of the samples: given the same t0_ms, true sample i
    // falls exactly on frame i, and no interpolation error enters the expected figures.
    panel::truth_stroke s;
    for (int i = 0; i < frames; ++i) {
        const workbench::vec p = at(8.0 * i);
        s.push_back({static_cast<double>(t0_ms + 8 * i), p.x, p.y});
    }
    return s;
}

// Runs the strokes through the reader and measures them at 146 px/cm, the density behind every
// pixel limit below. A failed call is recorded with EXPECT because ASSERT returns void and would
// not compile in a function that returns a value.
panel::truth_figures figures_of(const std::vector<workbench::stroke>& strokes,
                                const std::vector<panel::truth_stroke>& truth) {
    workbench::run r;
    r.strokes = strokes;
    workbench::run_strokes reader(r);
    panel::truth_figures f;
    EXPECT_TRUE(panel::truth_figures_of(reader, 146, truth, f));
    return f;
}

TEST(TruthFigures, RestOffsetAndSettle) {
    // The finger comes to rest at (500, 500) at 80 ms; the output stands
    // 3, 4 px off it until 200 ms, then 1 px off.
    const auto true_x = [](double t) { return t < 80 ? 420 + t : 500.0; };
    // Frames fall on multiples of 8 ms, where true_x is whole, so the cast drops nothing and raw
    // equals the truth.
    const auto raw = [&](double t) { return point{static_cast<int32_t>(true_x(t)), 500}; };
    const auto output = [&](double t) {
        return t < 200 ? point{static_cast<int32_t>(true_x(t)) + 3, 504}
                       : point{static_cast<int32_t>(true_x(t)) + 1, 500};
    };
    // 126 frames run from 0 to 1000 ms. Frame 10, at 80 ms, is the first at the rest point.
    const auto f =
        figures_of({stroke_of(126, 10000, raw, output)}, {truth_of(126, 10000, [&](double t) {
                       return workbench::vec{true_x(t), 500};
                   })});
    // At rest from 180 ms (100 ms after the stop) to 1000 ms: frames 23..125.
    EXPECT_EQ(f.rest_frames, 103u);
    EXPECT_EQ(f.holds, 1u);
    EXPECT_DOUBLE_EQ(f.rest_raw.distance.rms, 0);
    // Frames 23, 24 at 5 px, then 101 frames at 1 px.
    EXPECT_NEAR(f.rest_output.distance.rms, std::sqrt((2 * 25.0 + 101) / 103), 1e-12);
    // The 3 and 4 px offsets make a distance of 5 px, still present in frames 23 and 24 (184 and
    // 192 ms).
    EXPECT_DOUBLE_EQ(f.rest_output.distance.max, 5);
    // The offsets are averaged as vectors before the length is taken: x is 107 / 103 and y is 8 /
    // 103, about 1.04 px together, against an RMS distance of about 1.21 px.
    EXPECT_NEAR(f.rest_output.mean_offset_px, std::hypot((2 * 3.0 + 101) / 103, 2 * 4.0 / 103),
                1e-12);
    // 0.5 mm is 7.3 px: within from the stop on.
    EXPECT_EQ(f.rest_output.settled, 1u);
    EXPECT_DOUBLE_EQ(f.rest_output.settle_mean_ms, 0);
    // The output stood 3 px past the rest point along the approach.
    EXPECT_DOUBLE_EQ(f.rest_output.stop_overshoot.max, 3);
}

TEST(TruthFigures, SettleCountsFromTheStopUntilItStaysWithin) {
    // Resting from 0 ms; the output 10 px off (beyond 7.3 px) until 96 ms.
    const auto raw = [](double) { return point{300, 300}; };
    const auto output = [](double t) { return t < 96 ? point{310, 300} : point{301, 300}; };
    const auto f = figures_of({stroke_of(60, 0, raw, output)}, {truth_of(60, 0, [](double) {
                                  return workbench::vec{300, 300};
                              })});
    EXPECT_EQ(f.rest_output.settled, 1u);
    // Frame 12, at 12 * 8 = 96 ms, is the first one within the limit; the truth never moves, so
    // the time counts from the first sample.
    EXPECT_DOUBLE_EQ(f.rest_output.settle_mean_ms, 96);
    EXPECT_DOUBLE_EQ(f.rest_raw.settle_mean_ms, 0);
    EXPECT_EQ(f.moving_frames, 0u);
}

struct lag_case {
    const char* name;
    double speed_px_ms;  // along x
    // A negative delay puts the output ahead of the truth: -16 at 4 px/ms is 64 px in front.
    int delay_ms;        // the output is the truth this long ago
};

class LagAgainstTruth : public ::testing::TestWithParam<lag_case> {};

TEST_P(LagAgainstTruth, FindsTheDelayAndNoDeviationAcross) {
    const lag_case c = GetParam();
    const auto true_x = [&](double t) { return 100 + c.speed_px_ms * t; };
    const auto raw = [&](double t) {
        // In each case below a frame's step is a whole number of pixels (2, 8 or 32), so rounding
        // only guards against a product just under a whole value.
        return point{static_cast<int32_t>(std::lround(true_x(t))), 700};
    };
    const auto output = [&](double t) {
        // Before the delay has passed the output waits at the path's start. With 24 ms, frames 0
        // to 3 all stand at x = 100, so frames 1 and 2 trail by only 8 and 16 ms.
        return point{static_cast<int32_t>(std::lround(true_x(std::max(0.0, t - c.delay_ms)))), 700};
    };
    const auto f =
        figures_of({stroke_of(80, 5000, raw, output)}, {truth_of(80, 5000, [&](double t) {
                       return workbench::vec{true_x(t), 700};
                   })});
    EXPECT_EQ(f.moving_frames, 79u);  // all but the first, which has no true sample before it
    EXPECT_NEAR(f.lag_ms, c.delay_ms, 0.3);
    EXPECT_NEAR(f.raw_lag_ms, 0, 0.3);
    // Truth and output share y = 700 and move along x, so a delay must show up wholly as lag and
    // not as deviation across the path.
    EXPECT_NEAR(f.across_output.max, 0, 1e-9);
    // One speed band holds every moving frame.
    size_t banded = 0;
    for (const panel::band_lag& b : f.bands) {
        banded += b.frames;
        // A band without frames has no lag to compare.
        if (b.frames > 0) {
            EXPECT_NEAR(b.lag_ms, c.delay_ms, 0.3);
        }
    }
    // The total ties the bands to moving_frames: a frame missing from the bands, or counted in
    // two, would change it.
    EXPECT_EQ(banded, 79u);
}

// The case names become part of the test names, which googletest limits to letters, digits and
// underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(Speeds, LagAgainstTruth,
                         ::testing::Values(lag_case{"slow_no_delay", 0.25, 0},
                                           lag_case{"medium_8ms", 1, 8},
                                           lag_case{"fast_24ms", 4, 24},
                                           lag_case{"fast_ahead", 4, -16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TruthFigures, FramesOutsideTheTruthAreLeftOut) {
    const auto p = [](double) { return point{10, 10}; };
    // The first stroke ends at 152 ms, long before the truth starts at 100000 ms; only the second
    // stroke overlaps it.
    const auto f = figures_of({stroke_of(20, 0, p, p), stroke_of(20, 100000, p, p)},
                              {truth_of(20, 100000, [](double) {
                                  return workbench::vec{10, 10};
                              })});
    EXPECT_EQ(f.frames, 40u);
    EXPECT_EQ(f.frames_with_truth, 20u);
    const auto verdicts = panel::truth_verdicts(f);
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_EQ(verdicts[0],
              "at rest: output 0.00 mm RMS from the resting finger (raw 0.00 mm): within 0.5 mm");
    // Only the first 20 characters, the length of the expected text, are compared, so the rest of
    // the verdict may change freely.
    EXPECT_EQ(verdicts[1].substr(0, 20), "moving: not measured");
}

TEST(TruthFile, InterpolatesWithinAndHoldsAtTheEnds) {
    const panel::truth_stroke s = {{0, 0, 0}, {10, 10, 20}};
    // 5 ms is halfway between the two samples, which gives (5, 10); -3 and 30 lie outside and take
    // the nearest end's position instead of extending the line.
    EXPECT_DOUBLE_EQ(panel::truth_at(s, 5).x, 5);
    EXPECT_DOUBLE_EQ(panel::truth_at(s, 5).y, 10);
    EXPECT_DOUBLE_EQ(panel::truth_at(s, -3).x, 0);
    EXPECT_DOUBLE_EQ(panel::truth_at(s, 30).y, 20);
}

struct bad_truth {
    const char* name;
    const char* text;
    // Counted from 1, with the header and empty lines included.
    int line;
};

class TruthRefused : public ::testing::TestWithParam<bad_truth> {};

TEST_P(TruthRefused, WithItsLine) {
    std::vector<panel::truth_stroke> truth;
    int line = 0;
    std::string error;
    EXPECT_FALSE(panel::read_truth(GetParam().text, truth, line, error));
    // The error text is printed on a mismatch but not compared, so its wording is free.
    EXPECT_EQ(line, GetParam().line) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TruthRefused,
    ::testing::Values(bad_truth{"no_header", "1,0,2,3\n", 1},
                      bad_truth{"three_fields", "sec,usec,x,y\n1,0,2\n", 2},
                      bad_truth{"usec_too_large", "sec,usec,x,y\n1,0,2,3\n1,1000000,2,3\n", 3},
                      bad_truth{"time_back", "sec,usec,x,y\n1,5,2,3\n1,4,2,3\n", 3},
                      bad_truth{"stroke_overlaps", "sec,usec,x,y\n1,5,2,3\n\n1,5,2,3\n", 4},
                      bad_truth{"text_in_x", "sec,usec,x,y\n1,5,a,3\n", 2},
                      bad_truth{"empty", "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TruthFile, StrokesEndAtEmptyLines) {
    std::vector<panel::truth_stroke> truth;
    int line = 0;
    std::string error;
    // Mixes both line endings and puts two empty lines in a row: together they end one stroke and
    // must not add an empty one between the two.
    ASSERT_TRUE(panel::read_truth("sec,usec,x,y\r\n1,0,2,3\r\n1,8000,2.5,3\r\n\r\n\n2,0,7,7\n",
                                  truth, line, error))
        << error;
    ASSERT_EQ(truth.size(), 2u);
    EXPECT_EQ(truth[0].size(), 2u);
    // 1 s and 8000 us become 1000 + 8 ms.
    EXPECT_DOUBLE_EQ(truth[0][1].t_ms, 1008);
    EXPECT_DOUBLE_EQ(truth[1][0].x, 7);
}

}  // namespace
