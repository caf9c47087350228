// The direction, turn and jitter corrections, the full trace of a filtered
// sample, and how the history carries outputs into the next sample.
#include <gtest/gtest.h>

#include "filter/stroke.h"

using ft::sample;
using ft::strings;

namespace {

// Each prefix is completed with the value held just before that correction ran, so a case pins the
// number going into the correction as well as the final output.
const char direction[] = "fanxianjiaozheng, before event->value = ";
const char turn[] = "fanxianjiaozheng_guaiwan before event->value = ";
const char jitter[] = "fanxianjiaozheng_doudongle, before event->value = ";

// The three trace texts share this beginning, so one search returns every kind of correction in
// the order it ran.
strings correction_traces(const strings& lines) {
    return ft::traces_starting(lines, "fanxianjiaozheng");
}

}  // namespace

// In class 0 the four steps weigh 0.1, 0.2, 0.3 and 0.4, oldest first, and their rounded sum is
// added to the last output. The direction correction goes back to the last output when the
// estimate does not follow the raw step, as with 118 and 115. A turn takes the middle: steps 5, 5,
// 2 and -7 give -0.7 and so 111, which with raw 105 makes 108. Jitter, a reversing raw step of at
// most 2, takes the raw value itself.
TEST(FilterCorrections, EachCorrectionAppliesInItsCase) {
    // clang-format off
    const struct {
        const char* name;
        // The history gives three intervals and the raw sample the fourth. Stamps 0, 12, 28, 48
        // and 98 make the last two 20 and 50 ms, where the turn still applies; one millisecond
        // more on either leaves the estimate of 111 as it is.
        sample history[4];
        sample raw;
        int32_t value;
        // An empty list means that no correction ran, so the value is then the plain rounded
        // estimate.
        strings traces;
    } cases[] = {
        {"raw value unchanged: held", {{0, 100}, {16, 105}, {32, 110}, {48, 115}}, {64, 115}, 115,
         {direction + std::string("118")}},
        {"jitter after the direction correction", {{0, 100}, {16, 105}, {32, 110}, {48, 112}},
         {64, 110}, 110, {direction + std::string("113"), jitter + std::string("112")}},
        {"turn", {{0, 100}, {16, 105}, {32, 110}, {48, 112}}, {64, 105}, 108,
         {turn + std::string("111")}},
        // Raw steps of one sign only: small steps are not jitter.
        {"no turn in the window", {{0, 115}, {16, 115}, {32, 115}, {48, 115}}, {64, 114}, 115,
         {direction + std::string("115")}},
        {"turn at 50 and 20 ms", {{0, 113}, {12, 111}, {28, 110}, {48, 112}}, {98, 109}, 110,
         {turn + std::string("111")}},
        {"current interval 51 ms", {{0, 113}, {12, 111}, {28, 110}, {48, 112}}, {99, 109}, 111, {}},
        {"previous interval 21 ms", {{0, 113}, {11, 111}, {27, 110}, {48, 112}}, {98, 109}, 111,
         {}},
        {"raw step 3 turns", {{0, 113}, {16, 111}, {32, 110}, {48, 112}}, {64, 109}, 110,
         {turn + std::string("111")}},
        {"raw step 2 is jitter", {{0, 113}, {16, 111}, {32, 110}, {48, 112}}, {64, 110}, 110,
         {jitter + std::string("111")}},
        {"rising raw step 2 is jitter", {{0, 100}, {16, 98}, {32, 97}, {48, 95}}, {64, 97}, 97,
         {direction + std::string("95"), jitter + std::string("95")}},
    };
    // clang-format on
    qt::start_library(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ft::new_stroke(c.history);
        // The capture opens after the history has been fed, so the traces compared belong to the
        // tested sample alone.
        qt::log_capture log;
        EXPECT_EQ(ft::feed_x(c.raw), c.value);
        EXPECT_EQ(correction_traces(log.lines()), c.traces);
    }
}

TEST(FilterCorrections, JitterSampleTracesEveryStageInOrder) {
    // Steps 5, 5, 2 and -2 give 0.5 + 1 + 0.6 - 0.8 = 1.3, so 113. That rises while the raw value
    // falls, so the direction correction returns to 112, and the jitter correction then takes the
    // raw 110.
    const sample history[4] = {{0, 100}, {16, 105}, {32, 110}, {48, 112}};
    ft::begin_stroke(history, true);
    qt::log_capture log;
    EXPECT_EQ(ft::feed_x({64, 110}), 110);
    // Bit k of each mask stands for interval k: 0x7 says that the three older steps rise, 0x8 that
    // the current one falls. Comparing the whole log also catches a stage that is added, lost or
    // moved.
    EXPECT_EQ(log.lines(),
              (strings{
                  "D/Quillon: -X:before:type:3, code:53, value:110, time:0.064000",
                  "D/Quillon: : f_flag:0xf",
                  "D/Quillon: : veloc:10, p_dir:0x7, n_dir:0x8, orgin_p_dir:0x7, orgin_n_dir:0x8",
                  "D/Quillon: :new_d:1.300000, d_detail:0.300000, new_value:113.000000, high "
                  "threshold:11, err_gain:0.000000",
                  "D/Quillon: fanxianjiaozheng, before event->value = 113",
                  "D/Quillon: fanxianjiaozheng_doudongle, before event->value = 112",
                  "D/Quillon: :orgin_d_d[0]:5, d_d[0]:5, t_t[0]:16",
                  "D/Quillon: :orgin_d_d[1]:5, d_d[1]:5, t_t[1]:16",
                  "D/Quillon: :orgin_d_d[2]:2, d_d[2]:2, t_t[2]:16",
                  "D/Quillon: :orgin_d_d[3]:-2, d_d[3]:-2, t_t[3]:16",
                  "D/Quillon: -X:after:type:3, code:53, value:110, time:0.064000",
                  "D/Quillon: -X: output:type:3, code:53, value:110, time:0.064000",
              }));
}

TEST(FilterCorrections, TurnOnTheYAxisTracesWithItsLetter) {
    qt::start_library(true);
    ft::touch_down();
    const sample history[4] = {{0, 100}, {16, 105}, {32, 110}, {48, 112}};
    // The same numbers as the turn case on X, so a different result here would point to state or
    // constants that differ between the axes.
    ft::fill(qt::Y, history);
    qt::log_capture log;
    EXPECT_EQ(qt::feed(qt::at_ms(64, EV_ABS, qt::Y, 105)), 108);
    // The estimate is -0.7; new_d shows -1.7 because the rounding has already added its -1. The
    // last d_d runs from the previous output to the raw value, 105 - 112 = -7, and not to the
    // corrected 108.
    EXPECT_EQ(log.lines(),
              (strings{
                  "D/Quillon: -Y:before:type:3, code:54, value:105, time:0.064000",
                  "D/Quillon: : f_flag:0xf",
                  "D/Quillon: : veloc:10, p_dir:0x7, n_dir:0x8, orgin_p_dir:0x7, orgin_n_dir:0x8",
                  "D/Quillon: :new_d:-1.700000, d_detail:-0.700000, new_value:111.000000, high "
                  "threshold:11, err_gain:0.000000",
                  "D/Quillon: fanxianjiaozheng_guaiwan before event->value = 111",
                  "D/Quillon: :orgin_d_d[0]:5, d_d[0]:5, t_t[0]:16",
                  "D/Quillon: :orgin_d_d[1]:5, d_d[1]:5, t_t[1]:16",
                  "D/Quillon: :orgin_d_d[2]:2, d_d[2]:2, t_t[2]:16",
                  "D/Quillon: :orgin_d_d[3]:-7, d_d[3]:-7, t_t[3]:16",
                  "D/Quillon: -Y:after:type:3, code:54, value:108, time:0.064000",
                  "D/Quillon: -Y: output:type:3, code:54, value:108, time:0.064000",
              }));
}

TEST(FilterHistory, OutputsAndRawValuesSlideIntoTheNextSample) {
    ft::begin_stroke(ft::steady_history, true);
    // This fast step leaves the raw value 215 and the output 196 apart by 19, so the next sample
    // shows which of the two each difference is taken from.
    EXPECT_EQ(ft::feed_x({64, 215}), 196);
    qt::log_capture log;
    // Emitted values give d_d, raw values orgin_d_d: 0.5 + 1 + 30 + 4 = 35.5.
    EXPECT_EQ(ft::feed_x({80, 225}), 232);
    // After the slide the fast step sits in slot 2: 100 between raw values, 81 = 196 - 115 between
    // outputs. In slot 3 the raw difference is 225 - 215 = 10, while d_d is 225 - 196 = 29.
    EXPECT_EQ(ft::traces_starting(log.lines(), ":orgin_d_d"),
              (strings{
                  ":orgin_d_d[0]:5, d_d[0]:5, t_t[0]:16",
                  ":orgin_d_d[1]:5, d_d[1]:5, t_t[1]:16",
                  ":orgin_d_d[2]:100, d_d[2]:81, t_t[2]:16",
                  ":orgin_d_d[3]:10, d_d[3]:29, t_t[3]:16",
              }));
}

TEST(FilterHistory, IntervalsCountWholeMillisecondsAcrossSeconds) {
    qt::start_library(true);
    ft::touch_down();
    // The stamps lie 15.9, 16.599 and 16.001 ms apart, and the first pair crosses a second. The
    // difference is cut to whole milliseconds, not each stamp: cutting 990.5 and 1006.4 first
    // would give 16 instead of 15.
    const input_event history[4] = {
        qt::event(0, 990500, EV_ABS, qt::X, 100),
        qt::event(1, 6400, EV_ABS, qt::X, 105),
        qt::event(1, 22999, EV_ABS, qt::X, 110),
        qt::event(1, 39000, EV_ABS, qt::X, 115),
    };
    for (const input_event& e : history) {
        qt::feed(e);
    }
    qt::log_capture log;
    // This sample is 962 ms after the last one, again across a second; the long gap does not
    // discard the history.
    qt::feed(qt::event(2, 1000, EV_ABS, qt::X, 120));
    EXPECT_EQ(ft::traces_starting(log.lines(), ":orgin_d_d"),
              (strings{
                  ":orgin_d_d[0]:5, d_d[0]:5, t_t[0]:15",
                  ":orgin_d_d[1]:5, d_d[1]:5, t_t[1]:16",
                  ":orgin_d_d[2]:5, d_d[2]:5, t_t[2]:16",
                  ":orgin_d_d[3]:5, d_d[3]:5, t_t[3]:962",
              }));
}

// A zero interval measures no speed and still traces as 0 ms once it has
// moved into the history, as does the 1 ms interval beside it.
TEST(FilterHistory, ZeroIntervalsKeepTheirLengthAndSpeedAsTheySlide) {
    // Interval 1 is 0 ms long with a step of 95 px: as a 1 ms interval it
    // would measure 650 cm/s and leave class 0.
    const sample history[4] = {{0, 100}, {16, 105}, {16, 200}, {32, 205}};
    ft::begin_stroke(history, true);
    qt::log_capture log;
    // Displacement mode: 0.5 + 19 + 1.5 + 2 = 23.
    EXPECT_EQ(ft::feed_x({48, 210}), 228);
    // The outputs of these two samples are not compared directly, but the later traces show the
    // first. Displacement mode weighs d_d: 9.5 + 1 + 6.9 - 6.8 = 10.6, so 11 is added to 228. The
    // raw steps would have given 12.
    ft::feed_x({49, 211});
    ft::feed_x({49, 212});
    // From the second sample on the masks disagree: the raw value rises by 1 px, yet it lies below
    // the last output, so only n_dir has bit 3 set.
    EXPECT_EQ(ft::traces_starting(log.lines(), ": veloc:"),
              (strings{
                  ": veloc:10, p_dir:0xf, n_dir:0x0, orgin_p_dir:0xf, orgin_n_dir:0x0",
                  ": veloc:10, p_dir:0x7, n_dir:0x8, orgin_p_dir:0xf, orgin_n_dir:0x0",
                  ": veloc:10, p_dir:0x7, n_dir:0x8, orgin_p_dir:0xf, orgin_n_dir:0x0",
              }));
    // Four lines per sample. The 95 px step with its 0 ms moves from slot 1 to slot 0 and then
    // drops out, and the 1 ms interval moves from slot 3 to slot 2 with its length unchanged.
    EXPECT_EQ(ft::traces_starting(log.lines(), ":orgin_d_d"),
              (strings{
                  ":orgin_d_d[0]:5, d_d[0]:5, t_t[0]:16",
                  ":orgin_d_d[1]:95, d_d[1]:95, t_t[1]:0",
                  ":orgin_d_d[2]:5, d_d[2]:5, t_t[2]:16",
                  ":orgin_d_d[3]:5, d_d[3]:5, t_t[3]:16",
                  ":orgin_d_d[0]:95, d_d[0]:95, t_t[0]:0",
                  ":orgin_d_d[1]:5, d_d[1]:5, t_t[1]:16",
                  ":orgin_d_d[2]:5, d_d[2]:23, t_t[2]:16",
                  ":orgin_d_d[3]:1, d_d[3]:-17, t_t[3]:1",
                  ":orgin_d_d[0]:5, d_d[0]:5, t_t[0]:16",
                  ":orgin_d_d[1]:5, d_d[1]:23, t_t[1]:16",
                  ":orgin_d_d[2]:1, d_d[2]:11, t_t[2]:1",
                  ":orgin_d_d[3]:1, d_d[3]:-27, t_t[3]:0",
              }));
}
