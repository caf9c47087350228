// Speed classes, the weighted estimate in rate and displacement mode, and its
// rounding, seen through the filtered value and the filter's traces.
#include <gtest/gtest.h>

#include <limits>

#include "filter/stroke.h"
#include "quillon_host/touch_driver.h"

using ft::sample;
using ft::strings;

namespace {

// One worked sample: four samples of history, the raw sample that follows, and what the filter
// must return and trace for it.
struct example {
    const char* name;
    sample history[4];
    sample raw;
    int32_t value;
    const char* class_trace;
    // The whole line is compared, so it fixes the estimate after rounding, the fraction that
    // decided the rounding, the value before any correction, and the threshold for this interval.
    const char* new_d_trace;
    // One such line comes for each interval outside 7 to 30 ms, so 0 means rate mode.
    size_t displacement_mode_traces;
};

// Bit k of a mask is interval k, with bit 3 the current one, so 0xf means that all four steps
// rise.
const char rising_class_0[] = ": veloc:10, p_dir:0xf, n_dir:0x0, orgin_p_dir:0xf, orgin_n_dir:0x0";

// clang-format off
const example examples[] = {
    {"steady movement", {{0, 100}, {16, 105}, {32, 110}, {48, 115}}, {64, 120}, 120,
     rising_class_0,
     ":new_d:5.000000, d_detail:0.000000, new_value:120.000000, high threshold:11, err_gain:0.000000",
     0},
    {"sudden step", {{0, 100}, {16, 105}, {32, 110}, {48, 115}}, {64, 135}, 126, rising_class_0,
     ":new_d:11.000000, d_detail:0.000000, new_value:126.000000, high threshold:11, "
     "err_gain:0.000000",
     0},
    {"fast step", {{0, 100}, {16, 105}, {32, 110}, {48, 115}}, {64, 215}, 196,
     ": veloc:40 up, p_dir:0xf, n_dir:0x0, orgin_p_dir:0xf, orgin_n_dir:0x0",
     ":new_d:81.000000, d_detail:0.000000, new_value:196.000000, high threshold:46 up, "
     "err_gain:0.000000",
     0},
    {"step after 40 ms", {{0, 100}, {16, 105}, {32, 110}, {48, 115}}, {88, 135}, 126,
     rising_class_0,
     ":new_d:11.000000, d_detail:0.000000, new_value:126.000000, high threshold:29, "
     "err_gain:0.000000",
     1},
    {"raw value unchanged", {{0, 100}, {16, 105}, {32, 110}, {48, 115}}, {64, 115}, 115,
     ": veloc:10, p_dir:0xf, n_dir:0x8, orgin_p_dir:0x7, orgin_n_dir:0x0",
     ":new_d:3.000000, d_detail:0.000000, new_value:118.000000, high threshold:11, err_gain:0.000000",
     0},
    // A zero interval measures no speed: class 0 instead of the up class.
    {"same time stamp", {{0, 100}, {16, 105}, {32, 110}, {48, 115}}, {48, 215}, 158,
     rising_class_0,
     ":new_d:43.000000, d_detail:0.000000, new_value:158.000000, high threshold:0, err_gain:0.000000",
     1},
    // Going back in time gives a huge unsigned interval.
    {"earlier time stamp", {{0, 100}, {16, 105}, {32, 110}, {48, 115}}, {40, 215}, 158,
     rising_class_0,
     ":new_d:43.000000, d_detail:0.000000, new_value:158.000000, high threshold:2147477, "
     "err_gain:0.000000",
     1},
};
// clang-format on

}  // namespace

// With steps of 5 before it, a step of 20 gives 0.5 + 1 + 1.5 + 8 = 11 in class 0, so 126. The
// step of 100 reaches the up class, whose heavier last weight gives 81 instead of the 43 that
// class 0 would give.
TEST(FilterEstimate, WorkedExamplesGiveTheirValueClassAndEstimate) {
    qt::start_library(true);
    for (const example& e : examples) {
        SCOPED_TRACE(e.name);
        // The library is started once for the whole table, so each case begins its own stroke to
        // keep the previous case's samples out of its history.
        ft::new_stroke(e.history);
        qt::log_capture log;
        EXPECT_EQ(ft::feed_x(e.raw), e.value);
        // Comparing with a list of one also requires that the line is traced exactly once.
        EXPECT_EQ(ft::traces_starting(log.lines(), ": veloc"), strings{e.class_trace});
        EXPECT_EQ(ft::traces_starting(log.lines(), ":new_d"), strings{e.new_d_trace});
        EXPECT_EQ(ft::traces_starting(log.lines(), "this time use d_d to jisuan new_d").size(),
                  e.displacement_mode_traces);
    }
}

// Speeds are cut to whole cm/s, and reaching a threshold already leaves the class. At 146 px per
// cm, 23 px in 16 ms measure 9 and 24 px measure 10; 70 and 71 px measure 29 and 30; 93 and 94 px
// measure 39 and 40.
TEST(FilterEstimate, TheCurrentIntervalAloneLeavesEachClassAtItsThreshold) {
    const struct {
        int32_t raw;
        // The two middle classes trace a shorter line, without the masks of the raw steps, so
        // their expected text ends after n_dir.
        const char* class_trace;
    } cases[] = {
        {115 + 23, rising_class_0},
        {115 + 24, ": veloc:30, p_dir:0xf, n_dir:0x0"},  // measures exactly 10
        {115 + 70, ": veloc:30, p_dir:0xf, n_dir:0x0"},
        {115 + 71, ": veloc:40, p_dir:0xf, n_dir:0x0"},
        {115 + 93, ": veloc:40, p_dir:0xf, n_dir:0x0"},
        {115 + 94, ": veloc:40 up, p_dir:0xf, n_dir:0x0, orgin_p_dir:0xf, orgin_n_dir:0x0"},
    };
    qt::start_library(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        ft::new_stroke(ft::steady_history);
        qt::log_capture log;
        // The returned value is ignored because only the choice of class matters here.
        ft::feed_x({64, c.raw});
        EXPECT_EQ(ft::traces_starting(log.lines(), ": veloc"), strings{c.class_trace});
    }
}

// The current interval counts in each class, together with one older interval that depends on the
// class being tested. Over 16 ms, steps of 30, 80 and 100 px measure 12, 34 and 42, against
// thresholds of 10, 30 and 40.
TEST(FilterEstimate, ClassZeroLooksAtIntervalOneTheOthersAtIntervalTwo) {
    // clang-format off
    const struct {
        const char* name;
        int32_t history[4];
        // In the last two cases the current step of 30 px measures 12, enough to leave class 0 but
        // not class 1, so interval 2 alone decides how much further the sample goes.
        int32_t raw;
        const char* class_trace;
    } cases[] = {
        {"fast interval 0 is ignored", {100, 200, 205, 210}, 215, rising_class_0},
        {"fast interval 1 leaves class 0", {100, 105, 135, 140}, 145,
         ": veloc:30, p_dir:0xf, n_dir:0x0"},
        {"fast interval 2 keeps class 0", {100, 105, 110, 190}, 195, rising_class_0},
        {"interval 2 at 34 leaves class 1", {100, 105, 110, 190}, 220,
         ": veloc:40, p_dir:0xf, n_dir:0x0"},
        {"interval 2 at 42 leaves class 2", {100, 105, 110, 210}, 240,
         ": veloc:40 up, p_dir:0xf, n_dir:0x0, orgin_p_dir:0xf, orgin_n_dir:0x0"},
    };
    // clang-format on
    qt::start_library(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sample history[4] = {
            {0, c.history[0]}, {16, c.history[1]}, {32, c.history[2]}, {48, c.history[3]}};
        ft::new_stroke(history);
        qt::log_capture log;
        ft::feed_x({64, c.raw});
        EXPECT_EQ(ft::traces_starting(log.lines(), ": veloc"), strings{c.class_trace});
    }
}

TEST(FilterEstimate, ThresholdsCompareAsUnsignedNumbers) {
    ft::begin_stroke(ft::steady_history, true);
    // -1 is the largest threshold there is: even the fast step stays in
    // class 0.
    const int32_t threshold[1] = {-1};
    const float row[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The table is replaced in the middle of a stroke, and the history stays: the result still
    // uses the three earlier steps of 5.
    setQuillonPara(threshold, row, 1, 4);
    qt::log_capture log;
    // Class 0 gives 0.5 + 1 + 1.5 + 40 = 43, so 158. Compared as signed numbers, any speed would
    // reach -1 and leave the class; only the trace prints the threshold as signed.
    EXPECT_EQ(ft::feed_x({64, 215}), 158);
    EXPECT_EQ(ft::traces_starting(log.lines(), ": veloc"),
              strings{": veloc:-1, p_dir:0xf, n_dir:0x0, orgin_p_dir:0xf, orgin_n_dir:0x0"});
}

// Rate mode scales each older step to the length of the current interval. With lengths 7, 7, 7 and
// 30 the older steps add 0.6 * 5 * 30 / 7 = 12.86 and the current one 2, so 14.86 rounds to 15.
// Displacement mode ignores the lengths: four steps of 5 give 5.
TEST(FilterEstimate, RateModeNeedsEveryIntervalFromSevenToThirtyMilliseconds) {
    // clang-format off
    const struct {
        int32_t lengths[4];
        // The lengths 31, 6, 16 and 40 give three lines because the trace repeats for each
        // interval out of range; a single one is enough to switch the mode.
        size_t displacement_mode_traces;
        int32_t value;
    } cases[] = {
        {{7, 7, 7, 30}, 0, 130},  // rates carried over 30 ms: 14.86
        {{30, 30, 30, 7}, 0, 118},  // 2.7
        {{6, 16, 16, 16}, 1, 120},
        {{16, 16, 16, 31}, 1, 120},
        {{31, 6, 16, 40}, 3, 120},
    };
    // clang-format on
    qt::start_library(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lengths[0] << " " << c.lengths[1] << " "
                                        << c.lengths[2] << " " << c.lengths[3]);
        int32_t at = 0;
        sample history[4];
        for (int k = 0; k < 4; ++k) {
            // The stamp is stored before its length is added, so after the loop the time is that
            // of the fifth sample: lengths 7, 7, 7 and 30 give stamps 0, 7, 14 and 21, then 51.
            history[k] = {at, 100 + 5 * k};
            at += c.lengths[k];
        }
        ft::new_stroke(history);
        qt::log_capture log;
        EXPECT_EQ(ft::feed_x({at, 120}), c.value);
        EXPECT_EQ(ft::traces_starting(log.lines(), "this time use d_d to jisuan new_d").size(),
                  c.displacement_mode_traces);
    }
}

TEST(FilterEstimate, RoundingTakesHalvesAwayFromZero) {
    // One weight of 0.1 on the current interval: the estimate is a tenth of
    // the raw step.
    const int32_t thresholds[1] = {10};
    const float row[4] = {0.0f, 0.0f, 0.0f, 0.1f};
    const struct {
        int32_t step;
        int32_t value;
        // new_d is traced after the rounding has added 1 or -1, d_detail before it. A step of 25
        // gives 2.5, traced as 3.5 and cut to 3; a step of 24 gives 2.4, which is left alone and
        // cut to 2.
        const char* new_d_trace;
    } cases[] = {
        {25, 103,
         ":new_d:3.500000, d_detail:0.500000, new_value:103.000000, high threshold:29, "
         "err_gain:0.000000"},
        {-25, 97,
         ":new_d:-3.500000, d_detail:-0.500000, new_value:97.000000, high threshold:29, "
         "err_gain:0.000000"},
        {24, 102,
         ":new_d:2.400000, d_detail:0.400000, new_value:102.000000, high threshold:29, "
         "err_gain:0.000000"},
        {-7, 99,
         ":new_d:-1.700000, d_detail:-0.700000, new_value:99.000000, high threshold:29, "
         "err_gain:0.000000"},
    };
    // With a flat history the older steps are zero, so nothing but the tested step enters the sum.
    const sample flat[4] = {{0, 100}, {16, 100}, {32, 100}, {48, 100}};
    qt::start_library(true);
    setQuillonPara(thresholds, row, 1, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ft::new_stroke(flat);
        qt::log_capture log;
        // Stamp 88 makes the current interval 40 ms, which selects displacement mode, so no
        // scaling by interval length disturbs the tenths.
        EXPECT_EQ(ft::feed_x({88, 100 + c.step}), c.value);
        EXPECT_EQ(ft::traces_starting(log.lines(), ":new_d"), strings{c.new_d_trace});
    }
}

TEST(FilterEstimate, EstimatesThatAreNotFiniteStillGiveADefinedValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The row check lets these rows pass: a NaN sum, and a sum of exactly 1.
    const float nan_row[4] = {nan, 0.0f, 0.0f, 0.0f};
    // The first weight times a step of 10 passes the largest float and becomes infinite, while the
    // second, times a step of 1, stays finite and cannot cancel it. The signs of the history's
    // steps decide the sign of the infinity.
    const float huge_row[4] = {1e38f, -1e38f, 0.0f, 1.0f};
    const sample rising[4] = {{0, 100}, {16, 110}, {32, 111}, {48, 115}};
    const sample falling[4] = {{0, 115}, {16, 105}, {32, 104}, {48, 100}};
    const struct {
        const char* name;
        const float* row;
        const sample* history;
        sample raw;
        // Where 115 is expected, the output stays at the last one. The other number is INT32_MIN +
        // 100 = -2147483548 in single precision: floats of that size are 128 apart, and the
        // nearest is -2147483520.
        int32_t value;
    } cases[] = {
        {"NaN, rate mode", nan_row, ft::steady_history, {64, 120}, 115},
        {"NaN, displacement mode", nan_row, ft::steady_history, {88, 120}, 115},
        {"+inf, rate mode", huge_row, rising, {64, 120}, 115},
        {"+inf, displacement mode", huge_row, rising, {88, 120}, 115},
        // The step saturates at INT32_MIN; the sum wraps and comes back
        // through single precision.
        {"-inf, rate mode", huge_row, falling, {64, 95}, -2147483520},
    };
    const int32_t thresholds[1] = {10};
    qt::start_library(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setQuillonPara(thresholds, c.row, 1, 4);
        // The case holds only a pointer, which does not carry the length, so the four samples are
        // copied into a real array like those the other tests pass.
        const sample history[4] = {c.history[0], c.history[1], c.history[2], c.history[3]};
        ft::new_stroke(history);
        EXPECT_EQ(ft::feed_x(c.raw), c.value);
    }
}

TEST(FilterEstimate, DensityZeroMeasuresEveryIntervalAsStill) {
    int32_t record[quillon_host::TOUCH_RECORD_FIELDS];
    for (int i = 0; i < quillon_host::TOUCH_RECORD_FIELDS; ++i) {
        record[i] = quillon_host::default_touch_record[i];
    }
    // Only this field differs from the default record, so the changed class and threshold can come
    // from nothing else.
    record[1] = 0;
    // The record must be in place before the first event, because that event starts the library up
    // and makes it read the device.
    qt::use_device(record);
    qt::feed(qt::event(0, 0, EV_SYN, SYN_REPORT, 0));
    setQuillonLogEnable(1);
    ft::touch_down();
    ft::fill(qt::X, ft::steady_history);
    qt::log_capture log;
    // The fast step, now in class 0.
    EXPECT_EQ(ft::feed_x({64, 215}), 158);
    EXPECT_EQ(ft::traces_starting(log.lines(), ": veloc"), strings{rising_class_0});
    // The high threshold is a distance that scales with the density, so it falls from 11 to 0
    // here, although the interval is not zero.
    EXPECT_EQ(
        ft::traces_starting(log.lines(), ":new_d"),
        strings{":new_d:43.000000, d_detail:0.000000, new_value:158.000000, high threshold:0, "
                "err_gain:0.000000"});
}
