// Speeds of a predicted sample: the three history intervals, the incoming
// sample's speed, their 50 cm/s limits, and the distance bound that follows
// the finger's peak speed.
#include <gtest/gtest.h>

#include <cmath>

#include "prediction/prediction_rig.h"

using pt::strings;

namespace {

// A position in px at a time in ms; the tests list histories of these in the order they are fed.
struct sample {
    int32_t ms;
    int32_t value;
};

// Starts a stroke, fills X with four samples and predicts a fifth; returns
// the lines the fifth wrote.
strings predict_after(pt::rig& rig, const sample (&history)[4], sample incoming) {
    // Clears what the case before left behind, so the intervals come from the four samples below.
    rig.new_stroke();
    for (const sample& s : history) {
        rig.x(s.ms, s.value);
    }
    // Logging starts once the history is in, so the capture holds the fifth sample's lines alone
    // and a test can count how often a trace appears.
    setQuillonLogEnable(1);
    qt::log_capture log;
    rig.x(incoming.ms, incoming.value);
    setQuillonLogEnable(0);
    return log.lines();
}

// A NaN prints with the sign of the processor's default NaN: "nan" on the
// ARM target, "-nan" on x86.
std::string with_negative_nan(std::string text) {
    // The colon in the search finds a NaN without a sign, and the sign goes in right behind it:
    // "accel[0]:nan" becomes "accel[0]:-nan". Text without a NaN comes back as it was.
    const size_t at = text.find(":nan");
    if (at != std::string::npos) {
        text.insert(at + 1, "-");
    }
    return text;
}

void expect_traces(const strings& lines, const strings& wanted) {
    for (const std::string& text : wanted) {
        // Without a NaN both searches look for the same text, so a missing trace still fails.
        EXPECT_TRUE(pt::has_trace(lines, text) || pt::has_trace(lines, with_negative_nan(text)))
            << "missing: " << text;
    }
}

}  // namespace

// A step of 50 px in 10 ms is 5 px/ms, which equals the limit and already writes the limit trace,
// though the value stays 5; 49 gives 4.9 and passes. A step of -60 gives -6 and is cut to -5 with
// its sign kept, so the acceleration is (-5 - 0) / 10 = -0.5 and not -0.6.
TEST(PredictionSpeeds, IntervalSpeedsAreLimitedFromExactlyFiftyCentimetresPerSecond) {
    // 100 px/cm: the limit is 5 px/ms exactly.
    pt::start_with_density(100);
    pt::rig rig;
    struct {
        int32_t step;
        bool limited;
        strings wanted;
    } const cases[] = {
        {50,
         true,
         {"speed[2] is to fast limmted speed @ 50.000000cm/s, speed_bound=50.000000, "
          "touch_pixel_density=100",
          "-X: predic ori speed[2]:5.000000, t_t[2]:10.000000"}},
        {49, false, {"-X: predic ori speed[2]:4.900000, t_t[2]:10.000000"}},
        {-60,
         true,
         {"speed[2] is to fast limmted speed @ -60.000000cm/s, speed_bound=50.000000, "
          "touch_pixel_density=100",
          "-X: predic ori speed[2]:-5.000000, t_t[2]:10.000000",
          // The measured speeds of this trace are the ones before the limit,
          // the accelerations come from the limited ones.
          "-X: predic ori speed0:0.000000, speed1:0.000000, speed2:-6000.000000, time:0.040000",
          "predic ori accel[1]:-0.500000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // The fifth sample repeats the fourth's position, so the incoming speed is 0 and the step
        // shows in speed[2] alone.
        const strings lines = predict_after(
            rig, {{0, 100}, {10, 100}, {20, 100}, {30, 100 + c.step}}, {40, 100 + c.step});
        expect_traces(lines, c.wanted);
        // Counting by prefix also proves that a step below the limit writes no such trace,
        // whatever speed it might name.
        EXPECT_EQ(pt::traces(lines, "speed[2] is to fast").size(), c.limited ? 1u : 0u);
    }
}

// The limit is 50 cm/s * 146 px/cm = 7300 px/s, or 7.3 px/ms. The limit trace names the speed
// before the cut and the interval trace the speed that is kept; both carry the sign of the
// movement.
TEST(PredictionSpeeds, TheLimitTraceShowsTheMeasuredSpeedInCentimetresPerSecond) {
    pt::start_with_density();
    pt::rig rig;
    // 10 px/ms at 146 px/cm: 68.49 cm/s, limited to 7.3 px/ms.
    const strings lines = predict_after(rig, {{0, 100}, {10, 100}, {20, 100}, {30, 0}}, {40, 0});
    expect_traces(lines,
                  {"speed[2] is to fast limmted speed @ -68.493151cm/s, speed_bound=50.000000, "
                   "touch_pixel_density=146",
                   "-X: predic ori speed[2]:-7.300000, t_t[2]:10.000000"});
}

TEST(PredictionSpeeds, TheIncomingSpeedIsLimitedFromExactlyFiftyCentimetresPerSecond) {
    pt::start_with_density(100);
    pt::rig rig;
    struct {
        int32_t step;
        bool limited;
        // The cut comes before the weighing: 60 px in 10 ms is cut from 6 to 5 px/ms and gives 0.8
        // * 5 = 4, where the uncut speed would give 4.8.
        float window_speed;  // 0.8 of the incoming speed; the history is still
    } const cases[] = {
        {50, true, 4.0f},
        {60, true, 4.0f},
        {-60, true, -4.0f},
        {49, false, 3.92f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const strings lines =
            predict_after(rig, {{0, 100}, {10, 100}, {20, 100}, {30, 100}}, {40, 100 + c.step});
        // This trace names the limit instead of the measured speed, without a sign, so the steps
        // 50, 60 and -60 are all matched by one text.
        EXPECT_EQ(pt::has_trace(lines, "new_speed is to fast limmted speed @ 50.000000cm/s"),
                  c.limited);
        EXPECT_EQ(now_window_rspeed[0], c.window_speed);
    }
}

// With equal time stamps the division is 0 / 0 if nothing moved and a signed infinity otherwise.
// The first counts as speed 0, the second is cut to 7.3 or -7.3 px/ms. The accelerations are
// traced uncut: with speeds 1 and 0 and a second interval of no length, accel[0] is (0 - 1) / 0 =
// -inf.
TEST(PredictionSpeeds, IntervalsWithoutLengthGiveStillOrLimitedSpeeds) {
    pt::start_with_density();
    pt::rig rig;
    struct {
        const char* name;
        sample history[4];
        sample incoming;
        strings wanted;
    } const cases[] = {
        {"no time, no movement",
         {{0, 100}, {10, 110}, {10, 110}, {20, 120}},
         {30, 130},
         {"-X: predic ori speed[1]:0.000000, t_t[1]:0.000000",
          "-X: predic ori speed0:1000.000000, speed1:0.000000, speed2:1000.000000, time:0.030000",
          "predic ori accel[0]:-inf", "predic ori accel[1]:0.100000"}},
        {"no time, moving up",
         {{0, 100}, {10, 110}, {10, 115}, {20, 125}},
         {30, 135},
         {"speed[1] is to fast limmted speed @ infcm/s, speed_bound=50.000000, "
          "touch_pixel_density=146",
          "-X: predic ori speed[1]:7.300000, t_t[1]:0.000000",
          "-X: predic ori speed0:1000.000000, speed1:inf, speed2:1000.000000, time:0.030000"}},
        {"no time, moving down",
         {{0, 100}, {10, 110}, {10, 105}, {20, 115}},
         {30, 125},
         {"speed[1] is to fast limmted speed @ -infcm/s, speed_bound=50.000000, "
          "touch_pixel_density=146",
          "-X: predic ori speed[1]:-7.300000, t_t[1]:0.000000"}},
        {"two still intervals without time",
         {{0, 100}, {0, 100}, {0, 100}, {10, 110}},
         {20, 120},
         {"predic ori accel[0]:nan", "predic ori accel[1]:0.100000"}},
        {"incoming without time or movement",
         {{0, 100}, {10, 110}, {20, 120}, {30, 130}},
         {30, 130},
         {"evaluate new_t_t=0.000000",
          "-X: speed0:1000.000000, speed1:1000.000000, "
          "speed2:1000.000000, now_window_rspeed:200.000000, pre_window_rspeed:200.000000, "
          "init_speed_window:0.000000, pspeed_diff:0.000000, speed_diff:200.000000, "
          "time:0.030000"}},
        {"incoming without time, moving",
         {{0, 100}, {10, 110}, {20, 120}, {30, 130}},
         {30, 131},
         {"evaluate new_t_t=0.000000", "new_speed is to fast limmted speed @ 50.000000cm/s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const strings lines = predict_after(rig, c.history, c.incoming);
        expect_traces(lines, c.wanted);
        // Infinities and NaNs may appear in the traces, but these values outlast the sample, so
        // one that got in here would spread to the samples after it.
        EXPECT_TRUE(std::isfinite(now_window_rspeed[0]));
        EXPECT_TRUE(std::isfinite(speed_diff[0]));
        EXPECT_TRUE(std::isfinite(max_speed_so_far[0]));
        EXPECT_TRUE(std::isfinite(aaaaa[0]));
        EXPECT_TRUE(pt::traces(lines, "-X: EMA speed_diff:nan").empty());
    }
    // An infinite incoming speed counts as the limit for the peak.
    EXPECT_EQ(max_speed_so_far[0], 7.3f);
    // The peak and this flag are what the last case left, so the case with the infinite incoming
    // speed has to stay at the end of the table.
    EXPECT_EQ(adj_max_d_flag[0], 1);
}

// Single precision has 24 bits for the number, so above 16777216 it can hold even counts only. The
// first interval loses its odd microsecond and gives 20 px / 20000 ms = 0.001 px/ms; the later
// ones, 1000000 microseconds long, are exact.
TEST(PredictionSpeeds, LongIntervalsAreCountedInSinglePrecisionMicroseconds) {
    pt::start_with_density();
    pt::rig rig;
    rig.new_stroke();
    // 20.000001 s: the microsecond count, 20000001, rounds to 20000000 in
    // single precision before it becomes milliseconds.
    const int32_t secs[] = {0, 20, 21, 22};
    const int32_t usecs[] = {0, 1, 1, 1};
    for (int k = 0; k < 4; ++k) {
        // Built from seconds and microseconds because a time in whole milliseconds could not carry
        // the odd microsecond.
        rig.run(qt::event(secs[k], usecs[k], EV_ABS, qt::X, 100 + 20 * k));
    }
    setQuillonLogEnable(1);
    qt::log_capture log;
    rig.run(qt::event(23, 1, EV_ABS, qt::X, 180));
    EXPECT_TRUE(
        pt::has_trace(log.lines(), "-X: predic ori speed[0]:0.001000, t_t[0]:20000.000000"));
    EXPECT_TRUE(pt::has_trace(log.lines(), "-X: predic ori speed[1]:0.020000, t_t[1]:1000.000000"));
}

TEST(PredictionSpeeds, ReversedTimeStampsKeepIntervalLengthsButTurnTheIncomingSpeed) {
    pt::start_with_density();
    pt::rig rig;
    // Moves up 10 px while the clock goes back 10 ms. The history takes the size of the time
    // difference, so its speeds stay at 1 px/ms instead of turning to -1.
    const sample backwards[4] = {{1030, 100}, {1020, 110}, {1010, 120}, {1000, 130}};
    struct {
        // The last history sample is at 1000, so 1010 is 10 ms after it and 990 is 10 ms before
        // it. Going forward, the window speed is 0.2 * 1 + 0.8 * 1 = 1.
        int32_t incoming_ms;
        const char* interval;
        float window_speed;
    } const cases[] = {
        {1010, "evaluate new_t_t=10.000000", 1.0f},
        // 10 px in -10 ms: -1 px/ms, weighed 0.8 against the history's 0.2.
        {990, "evaluate new_t_t=-10.000000", -0.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.incoming_ms);
        const strings lines = predict_after(rig, backwards, {c.incoming_ms, 140});
        expect_traces(lines, {"-X: predic ori speed[0]:1.000000, t_t[0]:10.000000",
                              "-X: predic ori speed[2]:1.000000, t_t[2]:10.000000", c.interval});
        EXPECT_EQ(now_window_rspeed[0], c.window_speed);
    }
}

TEST(PredictionSpeeds, OnlyAFasterIncomingSpeedRaisesThePeak) {
    pt::start_with_density();
    pt::rig rig;
    struct {
        int32_t step;  // px in 10 ms
        float peak;
        int32_t flag;
    } const cases[] = {
        {20, 2.0f, 0},  // equal to the peak
        {21, 2.1f, 1},
        {-21, 2.1f, 1},  // the size of the speed counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // Lowers the flag again; without this the last case would find it already raised by the
        // case before and prove nothing.
        rig.new_stroke();
        rig.fill_x(0, 10, 100, 10);
        // Set after the history is in, so that the fifth sample is the one compared with a peak of
        // exactly 2 px/ms.
        max_speed_so_far[0] = 2.0f;
        rig.x(40, 130 + c.step);
        EXPECT_EQ(max_speed_so_far[0], c.peak);
        EXPECT_EQ(adj_max_d_flag[0], c.flag);
        // Still faster than the history: the bound stays.
        EXPECT_EQ(MAX_PREDICTED_DISTANCE[0], 73);
    }
}

// Once the flag is set and the incoming speed is not above the history's, the bound becomes 73 *
// speed / (1.5 * peak), with a floor of 7.3. For 10 px in 10 ms and a peak of 5 that is 73 * 1 /
// 7.5. Without the flag, or while the finger still gains speed, it stays at 73.
TEST(PredictionSpeeds, TheDistanceBoundShrinksWithTheSpeedOnceAPeakWasSet) {
    pt::start_with_density();
    pt::rig rig;
    struct {
        const char* name;
        int32_t history_step;  // px per 10 ms
        int32_t flag;
        int32_t step;
        int32_t bound;
    } const cases[] = {
        {"at a fifth of the peak", 20, 1, 10, 9},  // 73 * 1 / 7.5 = 9.7
        {"at a tenth, floored", 20, 1, 5, 7},      // 4.9, floor 7.3
        {"at the peak", 50, 1, 50, 48},            // 73 / 1.5 = 48.7
        {"no peak set yet", 20, 0, 10, 73},       {"still accelerating", 10, 1, 20, 73},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.new_stroke();
        rig.fill_x(0, 10, 100, c.history_step);
        // Peak and flag are given by hand, so a case can pair a peak with a flag that says none
        // was set.
        max_speed_so_far[0] = 5.0f;
        adj_max_d_flag[0] = c.flag;
        setQuillonLogEnable(1);
        qt::log_capture log;
        // The fourth sample lies at 100 + 3 * history_step at 30 ms, so the step is covered in 10
        // ms.
        rig.x(40, 100 + 3 * c.history_step + c.step);
        setQuillonLogEnable(0);
        // The bound is a whole number with the fraction dropped: 48.7 becomes 48 and the floor of
        // 7.3 becomes 7.
        EXPECT_EQ(MAX_PREDICTED_DISTANCE[0], c.bound);
        EXPECT_TRUE(pt::has_trace(log.lines(),
                                  "-X: MAX_PREDICTED_DISTANCE=" + std::to_string(c.bound) +
                                      ", time:0.040000, adj_max_d_flag:" + std::to_string(c.flag)));
        // The fastest step, 50 px in 10 ms, equals the peak without passing it, so the peak stays.
        EXPECT_EQ(max_speed_so_far[0], 5.0f);
    }
}
