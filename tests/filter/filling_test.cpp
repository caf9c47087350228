// Which events the filter takes, and how each axis fills its history before
// the filter works on it.
#include <gtest/gtest.h>

#include "filter/stroke.h"

using ft::strings;

TEST(FilterFilling, FillingSamplesPassUnchangedWithTheirTraces) {
    qt::start_library(true);
    ft::touch_down();
    qt::log_capture log;
    EXPECT_EQ(qt::feed(qt::event(3, 4005, EV_ABS, qt::X, 100)), 100);
    EXPECT_EQ(log.take(), (strings{
                              "D/Quillon: -X:before:type:3, code:53, value:100, time:3.004005",
                              "D/Quillon: : f_flag:0x0",
                              "D/Quillon: -X:after:type:3, code:53, value:100, time:3.004005",
                              "D/Quillon: -X: output:type:3, code:53, value:100, time:3.004005",
                          }));
    EXPECT_EQ(qt::feed(qt::event(3, 20005, EV_ABS, qt::Y, 700)), 700);
    EXPECT_EQ(qt::feed(qt::event(3, 36005, EV_ABS, qt::Y, 710)), 710);
    EXPECT_EQ(qt::feed(qt::event(3, 52005, EV_ABS, qt::Y, 720)), 720);
    EXPECT_EQ(ft::traces_starting(log.take(), ": f_flag"),
              (strings{": f_flag:0x0", ": f_flag:0x1", ": f_flag:0x3"}));
}

TEST(FilterFilling, AxesFillIndependentlyAndTheFifthSampleIsFiltered) {
    qt::start_library();
    ft::touch_down();
    // clang-format off
    const struct {
        uint16_t code;
        int32_t ms;
        int32_t value;
        int32_t expected;
    } events[] = {
        {qt::X, 0, 100, 100},   {qt::Y, 0, 500, 500},   {qt::X, 16, 105, 105},
        {qt::Y, 16, 510, 510},  {qt::X, 32, 110, 110},  {qt::X, 48, 115, 115},
        {qt::X, 64, 135, 126},  // X is full: the sudden step is filtered
        {qt::Y, 32, 520, 520},  {qt::Y, 48, 530, 530},
        {qt::Y, 64, 550, 544},  // 1 + 2 + 3 + 8 over the last Y output 530
    };
    // clang-format on
    for (const auto& e : events) {
        EXPECT_EQ(qt::feed(qt::at_ms(e.ms, EV_ABS, e.code, e.value)), e.expected)
            << "code " << e.code << " at " << e.ms << " ms";
    }
}

TEST(FilterFilling, TouchDownRefillsFromTheFirstSlotAndKeepsAFullHistory) {
    qt::start_library();
    ft::touch_down();
    ft::feed_x({0, 900});
    ft::feed_x({16, 950});
    // A touch-down in the middle of filling: the counter starts again at
    // slot 0, so the two old samples are overwritten.
    ft::touch_down();
    ft::fill(qt::X, ft::steady_history);
    EXPECT_EQ(ft::feed_x({64, 135}), 126);

    // A touch-down that finds the history full goes on filtering at once.
    ft::touch_down();
    EXPECT_EQ(ft::feed_x({80, 150}), 140);
}

TEST(FilterFilling, TouchUpClearsTheHistory) {
    ft::begin_stroke(ft::steady_history);
    qt::feed(qt::event(1, 0, EV_KEY, BTN_TOUCH, 0));
    ft::touch_down();
    EXPECT_EQ(ft::feed_x({64, 135}), 135);
    ft::feed_x({80, 140});
    ft::feed_x({96, 145});
    ft::feed_x({112, 150});
    EXPECT_EQ(ft::feed_x({128, 180}), 170);  // class 1: 0.5 + 0.5 + 1 + 18
}

TEST(FilterFilling, OnlyCoordinateCodesAreTakenWhateverTheirType) {
    ft::begin_stroke(ft::steady_history, true);
    qt::log_capture log;
    const input_event others[] = {
        qt::at_ms(64, EV_ABS, ABS_MT_TRACKING_ID, -1),
        qt::at_ms(64, EV_KEY, BTN_TOUCH, 2),
        qt::at_ms(64, EV_ABS, 0, 135),
        qt::at_ms(64, EV_SYN, SYN_REPORT, 0),
    };
    for (const input_event& e : others) {
        EXPECT_EQ(qt::feed(e), e.value);
    }
    EXPECT_TRUE(log.lines().empty());

    // The sudden step, carried by a key event: the type is not looked at.
    EXPECT_EQ(qt::feed(qt::at_ms(64, EV_KEY, qt::X, 135)), 126);
}
