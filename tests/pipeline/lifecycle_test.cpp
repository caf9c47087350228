// The touch lifecycle seen from the entry point: which events reset what,
// the reset messages, and the output trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library.h"

using strings = std::vector<std::string>;

namespace {

// Leaves the prediction's per-stroke state as a running stroke would.
void dirty_prediction_state() {
    for (int axis = 0; axis < 2; ++axis) {
        // The values differ from those a reset writes, such as 11 against 73 for the distance, 1
        // against 3 for the window size and 0 against 1 for start, so that a field the reset
        // skipped shows up.
        MAX_PREDICTED_DISTANCE[axis] = 11;
        max_speed_so_far[axis] = 5.5f;
        adj_max_d_flag[axis] = 1;
        aaaaa[axis] = 4.25f;
        window[axis] = 2;
        window_size[axis] = 1;
        window_counter[axis] = 7;
        start[axis] = 0;
        init_speed_window[axis] = 1.5f;
        speed_diff[axis] = 0.75f;
        pspeed_diff[axis] = 0.5f;
        now_window_rspeed[axis] = 3.0f;
        pre_window_rspeed[axis] = 3.0f;
        pre_event_value[axis] = 321;
    }
}

// Expects dirty_prediction_state to have run just before the event. The last three checks look for
// the values it left, 3.0 and 321, and would fail on a library in any other state.
void expect_window_state_reset() {
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(window[axis], 0);
        EXPECT_EQ(window_size[axis], 3);
        EXPECT_EQ(window_counter[axis], 0);
        EXPECT_EQ(start[axis], 1);
        EXPECT_EQ(init_speed_window[axis], 0.0f);
        EXPECT_EQ(speed_diff[axis], 0.0f);
        EXPECT_EQ(pspeed_diff[axis], 0.0f);
        // Never written by a reset.
        EXPECT_EQ(now_window_rspeed[axis], 3.0f);
        EXPECT_EQ(pre_window_rspeed[axis], 3.0f);
        EXPECT_EQ(pre_event_value[axis], 321);
    }
}

// Kept apart from the window state because the events treat the two differently: a touch-down or
// touch-up reseeds these limits, while a further contact leaves them alone.
void expect_stroke_limits(int32_t distance, float speed, int32_t flag, float displacement) {
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(MAX_PREDICTED_DISTANCE[axis], distance);
        EXPECT_EQ(max_speed_so_far[axis], speed);
        EXPECT_EQ(adj_max_d_flag[axis], flag);
        EXPECT_EQ(aaaaa[axis], displacement);
    }
}

}  // namespace

TEST(Lifecycle, FirstEventTouchDownStartsTheGestureInTheSameCall) {
    // Called before the capture begins, so its own message doesn't land in the log.
    setQuillonLogEnable(1);
    qt::use_default_device();
    qt::log_capture log;
    EXPECT_EQ(qt::feed(qt::event(5, 7, EV_KEY, BTN_TOUCH, 1)), 1);
    // The same call runs the start-up and then handles the event, so the start-up report comes
    // first and the trace of the touch-down is last.
    EXPECT_EQ(log.lines().back(), "D/Quillon:  Down");
}

TEST(Lifecycle, ResetMessagesShowTheEventWithPlainMicroseconds) {
    qt::start_library(true);
    qt::log_capture log;
    qt::feed(qt::event(12, 4567, EV_KEY, BTN_TOUCH, 1));
    // The time is printed as seconds, a dot and the microseconds without leading zeros: 12 s and
    // 8000 us read 12.8000, and 13 s and 90 us read 13.90. The touch-down prints no event line.
    qt::feed(qt::event(12, 8000, EV_ABS, ABS_MT_TRACKING_ID, 3));
    qt::feed(qt::event(13, 90, EV_KEY, BTN_TOUCH, 0));
    // A positive tracking id sent with the key type ends the gesture like a release, while the
    // same code with the absolute type above announces a further contact.
    qt::feed(qt::event(13, 91, EV_KEY, ABS_MT_TRACKING_ID, 5));
    EXPECT_EQ(log.lines(), (strings{
                               "D/Quillon:  Down",
                               "D/Quillon: :type:3, code:57, value:3, time:12.8000",
                               "D/Quillon:  multi-touch disable filter",
                               "D/Quillon: :type:1, code:330, value:0, time:13.90",
                               "D/Quillon:  Up",
                               "D/Quillon: :type:1, code:57, value:5, time:13.91",
                               "D/Quillon:  Up",
                           }));
}

TEST(Lifecycle, EventsThatMatchNoRuleResetNothing) {
    qt::start_library(true);
    qt::log_capture log;
    // Each event misses a rule by one detail: the value, the type, or a code next to BTN_TOUCH,
    // which is 330. A tracking id of 0 counts as no contact here, since the rules want a positive
    // value.
    const input_event quiet[] = {
        qt::event(1, 0, EV_KEY, BTN_TOUCH, 2),
        qt::event(1, 0, EV_KEY, BTN_TOUCH, -1),
        qt::event(1, 0, EV_KEY, ABS_MT_TRACKING_ID, 0),
        qt::event(1, 0, EV_KEY, ABS_MT_TRACKING_ID, -1),
        qt::event(1, 0, EV_ABS, ABS_MT_TRACKING_ID, 0),
        qt::event(1, 0, EV_ABS, ABS_MT_TRACKING_ID, -1),
        qt::event(1, 0, EV_ABS, BTN_TOUCH, 1),  // touch-down needs the key type
        qt::event(1, 0, EV_SYN, ABS_MT_TRACKING_ID, 4),
        qt::event(1, 0, EV_KEY, 331, 1),
    };
    // A reset that printed nothing would escape the log check, so the state is made dirty first
    // and two of its values are looked at afterwards.
    dirty_prediction_state();
    for (const input_event& e : quiet) {
        qt::feed(e);
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(window_size[0], 1);
    EXPECT_EQ(MAX_PREDICTED_DISTANCE[0], 11);
}

TEST(Lifecycle, TouchDownAndTouchUpReseedThePerStrokeState) {
    qt::start_library();
    const input_event resets[] = {
        qt::event(1, 0, EV_KEY, BTN_TOUCH, 1),
        qt::event(1, 0, EV_KEY, BTN_TOUCH, 0),
        qt::event(1, 0, EV_KEY, ABS_MT_TRACKING_ID, 1),
    };
    for (const input_event& e : resets) {
        // Repeated before each event; otherwise the later ones would pass on the state the first
        // reset had left.
        dirty_prediction_state();
        qt::feed(e);
        expect_window_state_reset();
        // With the default density of 146 the distance is 146 * 0.5 = 73 and the speed 146 * 20 /
        // 1000 = 2.92.
        expect_stroke_limits(73, 2.92f, 0, 0.0f);
    }
}

TEST(Lifecycle, FurtherContactKeepsTheDistanceLimits) {
    qt::start_library();
    qt::feed(qt::event(1, 0, EV_KEY, BTN_TOUCH, 1));
    // Has to follow the touch-down, which would otherwise overwrite these values. The limits
    // expected at the end are the dirty ones, not the reseeded ones.
    dirty_prediction_state();
    qt::feed(qt::event(1, 0, EV_ABS, ABS_MT_TRACKING_ID, 1));
    expect_window_state_reset();
    expect_stroke_limits(11, 5.5f, 1, 4.25f);
}

TEST(Lifecycle, OutputTraceFollowsTheCodeWhateverTheType) {
    qt::start_library(true);
    qt::log_capture log;
    qt::feed(qt::event(3, 16000, EV_ABS, qt::X, 100));
    qt::feed(qt::event(3, 16001, EV_ABS, qt::Y, -7));
    // The code alone selects the axis, so even a SYN event with the code of X is traced. Seconds
    // and microseconds are printed separately, the latter padded to six digits, which gives
    // -4.000005 for -4 s and 5 us. Code 48 belongs to neither axis and leaves no line.
    qt::feed(qt::event(-4, 5, EV_SYN, qt::X, 1));
    qt::feed(qt::event(3, 5, EV_KEY, qt::Y, 2));
    qt::feed(qt::event(3, 5, EV_ABS, 48, 2));
    EXPECT_EQ(log.lines(), (strings{
                               "D/Quillon: -X: output:type:3, code:53, value:100, time:3.016000",
                               "D/Quillon: -Y: output:type:3, code:54, value:-7, time:3.016001",
                               "D/Quillon: -X: output:type:0, code:53, value:1, time:-4.000005",
                               "D/Quillon: -Y: output:type:1, code:54, value:2, time:3.000005",
                           }));
}

TEST(Lifecycle, TracesStayQuietWhileTracingIsOff) {
    qt::start_library(false);
    // Level 1 switches the prediction on. The call reports at error priority even with tracing
    // off, so it has to come before the capture.
    setZephyrLevel(1);
    // A whole stroke: past the filling phase, so the prediction and the
    // position filter work on every later sample of both axes.
    const auto stroke = [] {
        qt::feed(qt::event(1, 0, EV_KEY, BTN_TOUCH, 1));
        // Eight samples per axis, 16 ms apart, from 1000 to 1112 ms. X rises by 9 and y falls by 5
        // per sample, and the touch ends later, at 2 s.
        for (int32_t k = 0; k < 8; ++k) {
            qt::feed(qt::at_ms(1000 + 16 * k, EV_ABS, qt::X, 100 + 9 * k));
            qt::feed(qt::at_ms(1000 + 16 * k, EV_ABS, qt::Y, 400 - 5 * k));
        }
        qt::feed(qt::event(2, 0, EV_KEY, BTN_TOUCH, 0));
    };
    qt::log_capture log;
    stroke();
    EXPECT_TRUE(log.lines().empty());

    // The same stroke traced, to show that it reached every stage.
    setQuillonLogEnable(1);
    // Removes the message that switching the trace on has just logged.
    log.clear();
    stroke();
    const auto traced = [&log](const std::string& text) {
        for (const std::string& line : log.lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(traced("-Y: EMA predict point speed:"));
    EXPECT_TRUE(traced(":new_d:"));
    setQuillonLogEnable(0);
    log.clear();
    // The low byte decides: 256 switches tracing off again.
    setQuillonLogEnable(256);
    // 256 is 0x100, whose low byte is 0. The event would leave an output trace if tracing were
    // still on, so the single line below proves it off.
    qt::feed(qt::event(1, 0, EV_ABS, qt::X, 10));
    EXPECT_EQ(log.lines(), (strings{"E/Quillon: setQuillon LOG Enable prameter: 256"}));
}

// Whether the position filter runs tells whether a gesture is on: it traces
// "-X:before:" for every X event it receives.
namespace {

// Works only while tracing is on, and it feeds a real X event, so asking also hands the library
// another sample.
bool filter_ran_on_x(int32_t ms) {
    qt::log_capture log;
    qt::feed(qt::at_ms(ms, EV_ABS, qt::X, 100));
    for (const std::string& line : log.lines()) {
        if (line.rfind("D/Quillon: -X:before:", 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(Lifecycle, GestureStateFollowsTheOrderOfContactAndTouchDown) {
    qt::start_library(true);
    EXPECT_FALSE(filter_ran_on_x(0));  // idle after start-up
    // The later of the two events decides. Contact and then touch-down leaves a gesture on; in the
    // second round the contact comes last and switches it off, although the finger is still down.
    qt::feed(qt::at_ms(10, EV_ABS, ABS_MT_TRACKING_ID, 3));
    qt::feed(qt::at_ms(10, EV_KEY, BTN_TOUCH, 1));
    EXPECT_TRUE(filter_ran_on_x(20));
    qt::feed(qt::at_ms(30, EV_KEY, BTN_TOUCH, 1));
    qt::feed(qt::at_ms(30, EV_ABS, ABS_MT_TRACKING_ID, 3));
    EXPECT_FALSE(filter_ran_on_x(40));
}
