// The frame of the prediction: which events it takes, how each axis fills
// its history at the start of a stroke, the traces of one predicted sample,
// and how the history slides on.
#include <gtest/gtest.h>

#include <cstring>

#include "prediction/prediction_rig.h"
#include "quillon_host/log_sink.h"

using pt::strings;

// An event is chosen by its code, not by its type. The rig hands back the value as it left the
// prediction, so an equal value together with an empty log and untouched counters shows that the
// event was passed over entirely.
TEST(PredictionFrame, LeavesEveryOtherCodeAloneAndTakesCoordinatesOfAnyType) {
    setQuillonLogEnable(1);
    qt::log_capture log;
    pt::rig rig;
    // The last entry is the nearest miss: it has the absolute type of a coordinate, but its code
    // is 0 instead of 53 or 54.
    const input_event others[] = {
        qt::event(1, 0, EV_ABS, ABS_MT_TRACKING_ID, 7),
        qt::event(1, 0, EV_KEY, BTN_TOUCH, 1),
        qt::event(1, 0, EV_SYN, SYN_REPORT, 0),
        qt::event(1, 0, EV_ABS, 0, 123),
    };
    for (const input_event& e : others) {
        EXPECT_EQ(rig.run(e), e.value);
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(rig.counts[0], 0);
    EXPECT_EQ(rig.counts[1], 0);

    // The type of a coordinate is not looked at.
    EXPECT_EQ(rig.run(qt::event(1, 0, EV_KEY, qt::X, 40)), 40);
    EXPECT_EQ(rig.run(qt::event(1, 0, EV_SYN, qt::Y, 50)), 50);
    EXPECT_EQ(rig.counts[0], 1);
    EXPECT_EQ(rig.counts[1], 1);
    // Types 1 and 0 are EV_KEY and EV_SYN. Both samples come back unchanged because they fill the
    // first slot of an empty history.
    EXPECT_TRUE(
        pt::has_trace(log.lines(), "-X:predic before:type:1, code:53, value:40, time:1.000000"));
    EXPECT_TRUE(
        pt::has_trace(log.lines(), "-Y:predic after:type:0, code:54, value:50, time:1.000000"));
}

TEST(PredictionFrame, EachAxisFillsItsOwnHistory) {
    setQuillonLogEnable(1);
    qt::log_capture log;
    pt::rig rig;
    // Five X and two Y samples, interleaved: the fifth X is predicted while
    // Y is still filling.
    const int32_t xs[] = {100, 110, 120, 130};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rig.x(10 * k, xs[k]), xs[k]);
        if (k < 2) {
            EXPECT_EQ(rig.y(10 * k + 5, 300 + 7 * k), 300 + 7 * k);
        }
    }
    // Samples that merely fill the history still update the previous output, here with their raw
    // value, so the first predicted sample has something to be compared against.
    EXPECT_EQ(pre_event_value[0], 130);
    EXPECT_EQ(pre_event_value[1], 307);
    EXPECT_NE(rig.x(40, 140), 140);
    // The fifth sample does not advance the counter: it stays at 4 once the slots are full.
    EXPECT_EQ(rig.counts[0], 4);
    EXPECT_EQ(rig.counts[1], 2);

    const strings flags = pt::traces(log.lines(), "touch_pointer_prediction");
    // f_flag has one bit for each filled slot and is traced before the sample is stored. X
    // therefore goes 0x0, 0x1, 0x3, 0x7 and reaches 0xf on its fifth sample, which is the one
    // predicted, while Y stops at 0x1. The order is that of the feeding: X and Y in turn twice,
    // then X alone.
    const strings expected = {
        "touch_pointer_prediction 0: f_flag:0x0", "touch_pointer_prediction 1: f_flag:0x0",
        "touch_pointer_prediction 0: f_flag:0x1", "touch_pointer_prediction 1: f_flag:0x1",
        "touch_pointer_prediction 0: f_flag:0x3", "touch_pointer_prediction 0: f_flag:0x7",
        "touch_pointer_prediction 0: f_flag:0xf",
    };
    EXPECT_EQ(flags, expected);
    // Four stored samples give three intervals. The interval from the last stored sample to the
    // new one is traced separately, as new_t_t.
    EXPECT_EQ(pt::traces(log.lines(), "-X: predic ori speed[").size(), 3u);
    EXPECT_TRUE(pt::traces(log.lines(), "-Y: predic ori").empty());
}

TEST(PredictionFrame, OnePredictedSampleTracesEveryStepInOrder) {
    pt::rig rig;
    // Filled before tracing goes on, so that the log holds the lines of a single sample.
    rig.fill_x(1000, 10, 100, 10);
    setQuillonLogEnable(1);
    qt::log_capture log;
    // 1 px/ms throughout: a third of it in the first window, 10 px ahead.
    EXPECT_EQ(rig.x(1040, 140), 150);
    // Speeds appear both in px/ms (1.000000) and multiplied by 1000 (1000.000000). The window
    // starts from 0 and takes a third of the difference of 1, giving 0.333333 px/ms; the distance
    // of 10 px is that speed over 30 ms, so 140 goes out as 150.
    const strings expected = {
        "D/Quillon: -X:predic before:type:3, code:53, value:140, time:1.040000",
        "D/Quillon: touch_pointer_prediction 0: f_flag:0xf",
        "D/Quillon: -X: predic ori speed[0]:1.000000, t_t[0]:10.000000",
        "D/Quillon: -X: predic ori time2[0]:1, time2[0]:10000, time1[0]:1, time1[0]:0",
        "D/Quillon: -X: predic ori speed[1]:1.000000, t_t[1]:10.000000",
        "D/Quillon: -X: predic ori time2[1]:1, time2[1]:20000, time1[1]:1, time1[1]:10000",
        "D/Quillon: -X: predic ori speed[2]:1.000000, t_t[2]:10.000000",
        "D/Quillon: -X: predic ori time2[2]:1, time2[2]:30000, time1[2]:1, time1[2]:20000",
        "D/Quillon: -X: predic ori speed0:1000.000000, speed1:1000.000000, speed2:1000.000000, "
        "time:1.040000",
        "D/Quillon: predic ori time now[4]:1, time now[4]:40000",
        "D/Quillon: predic ori accel[0]:0.000000",
        "D/Quillon: predic ori accel[1]:0.000000",
        "D/Quillon: evaluate new_t_t=10.000000",
        "D/Quillon: -X: MAX_PREDICTED_DISTANCE=73, time:1.040000, adj_max_d_flag:0",
        "D/Quillon: -X: window_size=3, time:1.040000",
        "D/Quillon: -X: speed0:1000.000000, speed1:1000.000000, speed2:1000.000000, "
        "now_window_rspeed:1000.000000, pre_window_rspeed:1000.000000, init_speed_window:0.000000, "
        "pspeed_diff:0.000000, speed_diff:1000.000000, time:1.040000",
        "D/Quillon: [touchwindow] 0 speed_diff=1.000000, pspeed_diff=0.000000 approching zero p "
        "speed[0:2]=1.000000 1.000000 1.000000, now window real speed=1.000000, "
        "init_speed_window=0.000000",
        "D/Quillon: -X: EMA speed_diff:1000.000000, time:1.040000",
        "D/Quillon: [touchwindow] 0 speed_diff=1.000000, init_speed=0.000000, "
        "averaged_speed=0.333333",
        "D/Quillon: -X: predict point speed:333.333343, time:1.040000",
        "D/Quillon: -X: EMA predict point speed:333.333343, time:1.040000",
        "D/Quillon: X:case 3: averaged_speed:0.333333, current_coordinate:140, "
        "predicted_distance:10.000000",
        "D/Quillon: -X: time:1.040000, predic distance:10, predicted_displacement:10.000000, "
        "pre_predicted_displacement:0.000000",
        "D/Quillon: -X:predic after:type:3, code:53, value:150, time:1.040000",
    };
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(pre_event_value[0], 150);
    EXPECT_EQ(aaaaa[0], 10.0f);
}

namespace {

// Kept outside the test because the sink is a plain function, registered here with a null context
// pointer. A string holds its own copy of the text after the call returns.
std::string last_raw_text;

void keep_raw_text(void*, int, const char*, const char* text) {
    if (std::strncmp(text, "evaluate", 8) == 0) {
        last_raw_text = text;
    }
}

}  // namespace

// log_capture gives its lines without the final newline, so a sink of the test's own is needed to
// see it.
TEST(PredictionFrame, TimeStampsAreTracedUnsignedAndTheIntervalTraceEndsInANewline) {
    pt::rig rig;
    rig.fill_x(1000, 10, 100, 10);
    setQuillonLogEnable(1);
    quillon_host::set_log_sink(&keep_raw_text, nullptr);
    rig.run(qt::event(-1, 500000, EV_ABS, qt::X, 140));
    quillon_host::set_log_sink(nullptr, nullptr);
    // The arithmetic on times is signed even though the trace prints seconds unsigned: -1 s and
    // 500000 us is -500 ms, and the last stored sample is at 1030 ms, so the interval is -530 -
    // 1000 = -1530 ms.
    EXPECT_EQ(last_raw_text, "evaluate new_t_t=-1530.000000\n");

    qt::log_capture log;
    rig.run(qt::event(-1, 510000, EV_ABS, qt::X, 150));
    // The sample at -1 s has slid into the newest slot, and its seconds print as 2^32 - 1.
    EXPECT_TRUE(pt::has_trace(log.lines(),
                              "-X: predic ori time2[2]:4294967295, time2[2]:500000, time1[2]:1, "
                              "time1[2]:30000"));
    EXPECT_TRUE(
        pt::has_trace(log.lines(), "predic ori time now[4]:4294967295, time now[4]:510000"));
}

TEST(PredictionFrame, HistoryKeepsRawSamplesOfEachAxisApart) {
    setQuillonLogEnable(1);
    pt::rig rig;
    rig.fill_x(0, 10, 100, 10);
    for (int k = 0; k < 4; ++k) {
        rig.y(10 * k, 500 - 20 * k);
    }
    qt::log_capture log;
    // The fifth X goes out moved ahead, but the history keeps it as it came
    // in: the next X interval is its raw 20 px in 10 ms.
    EXPECT_NE(rig.x(40, 150), 150);
    // The sample at 40 ms also traced a speed[1] of 1.000000 over 10 ms, which would satisfy the
    // first check below if it stayed in the log.
    log.clear();
    rig.x(50, 160);
    EXPECT_TRUE(pt::has_trace(log.lines(), "-X: predic ori speed[1]:1.000000, t_t[1]:10.000000"));
    EXPECT_TRUE(pt::has_trace(log.lines(), "-X: predic ori speed[2]:2.000000, t_t[2]:10.000000"));
    // Y's slots were not moved by the two X shifts.
    log.clear();
    rig.y(40, 420);
    EXPECT_TRUE(pt::has_trace(log.lines(), "-Y: predic ori speed[0]:-2.000000, t_t[0]:10.000000"));
    // Y moves at a steady -2 px/ms, so its speed would look the same from shifted slots. The time
    // stamps tell them apart: the first interval still runs from 0 to 10 ms.
    EXPECT_TRUE(pt::has_trace(log.lines(),
                              "-Y: predic ori time2[0]:0, time2[0]:10000, time1[0]:0, time1[0]:0"));
}

TEST(PredictionFrame, CountersRestartingFromZeroRefillFromTheFirstSlot) {
    setQuillonLogEnable(1);
    pt::rig rig;
    rig.x(0, 900);
    rig.x(10, 910);
    // A new touch-down on a partly filled history: the slots are filled
    // again from slot 0, the stale samples overwritten.
    rig.counts[0] = 0;
    rig.fill_x(1000, 10, 100, 10);
    // Two slots were already marked as filled, yet all four samples were stored: the first two
    // rewrite slots 0 and 1, and the history becomes full with the fourth.
    EXPECT_EQ(rig.counts[0], 4);
    qt::log_capture log;
    rig.x(1040, 140);
    EXPECT_TRUE(pt::has_trace(log.lines(), "-X: predic ori speed[0]:1.000000, t_t[0]:10.000000"));

    // Full history, counters back to 0: predicted at once.
    rig.counts[0] = 0;
    log.clear();
    EXPECT_NE(rig.x(1050, 150), 150);
    // With every slot filled the counter is neither consulted nor advanced. Resetting it alone
    // does not start a new fill.
    EXPECT_EQ(rig.counts[0], 0);
}

TEST(PredictionFrame, ACounterThatNamesNoSlotStoresNothing) {
    pt::rig rig;
    // The slots are 0 to 3, so 4 is just past the end, and 9 and -1 lie outside on either side.
    // The history is still empty, so the sample goes out raw and is recorded as the previous
    // output, while the counter stays as it was.
    for (int bad : {4, 9, -1}) {
        rig.counts[0] = bad;
        EXPECT_EQ(rig.x(10, 200), 200);
        EXPECT_EQ(rig.counts[0], bad);
        EXPECT_EQ(pre_event_value[0], 200);
    }
    // Nothing was stored: a proper counter still fills from slot 0.
    rig.counts[0] = 0;
    rig.fill_x(0, 10, 100, 10);
    EXPECT_EQ(rig.counts[0], 4);
}
