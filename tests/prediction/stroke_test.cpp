// One whole stroke through the entry point with the prediction on at 30 ms:
// what the prediction sends on to the position filter, frame by frame.
#include <gtest/gtest.h>

#include "prediction/prediction_rig.h"

using pt::strings;

namespace {

const int32_t xs[] = {200, 210, 220, 230, 250, 280, 320, 360, 390, 410, 420, 425, 428};
const int32_t ys[] = {500, 500, 501, 501, 500, 500, 501, 502, 502, 502, 503, 503, 503};
const int frames = 13;

int32_t frame_ms(int k) {
    return 41950 + 10 * k;  // crosses a full second between frames 4 and 5
}

// The lines one coordinate event wrote, from the prediction's first trace to
// the entry's output trace.
strings event_lines(const strings& all, const std::string& letter) {
    strings found;
    bool inside = false;
    for (const std::string& line : all) {
        if (line.find("D/Quillon: -" + letter + ":predic before:") == 0) {
            inside = true;
        }
        if (inside) {
            found.push_back(line);
        }
    }
    return found;
}

size_t position(const strings& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(prefix) == 0) {
            return i;
        }
    }
    return lines.size();
}

}  // namespace

TEST(PredictionStroke, MovesEachCoordinateAheadBeforeTheFilterSeesIt) {
    qt::start_library(true);
    setZephyrLevel(1);
    qt::log_capture log;
    qt::feed(qt::at_ms(frame_ms(0) - 2, EV_KEY, BTN_TOUCH, 1));

    std::vector<int32_t> distance_bounds;
    std::vector<float> peaks;
    for (int k = 0; k < frames; ++k) {
        log.take();
        const int32_t x_out = qt::feed(qt::at_ms(frame_ms(k), EV_ABS, qt::X, xs[k]));
        const strings x_lines = event_lines(log.take(), "X");
        const int32_t y_out = qt::feed(qt::at_ms(frame_ms(k), EV_ABS, qt::Y, ys[k]));
        const strings y_lines = event_lines(log.take(), "Y");
        qt::feed(qt::at_ms(frame_ms(k), EV_SYN, SYN_REPORT, 0));
        distance_bounds.push_back(MAX_PREDICTED_DISTANCE[0]);
        peaks.push_back(max_speed_so_far[0]);

        if (k < 4) {
            // Both the prediction and the filter are still filling.
            EXPECT_EQ(x_out, xs[k]);
            EXPECT_EQ(y_out, ys[k]);
        }
        // The prediction's traces come first; the filter, when it traces,
        // starts from the prediction's output; the entry's trace ends.
        for (const strings* lines : {&x_lines, &y_lines}) {
            const std::string letter = lines == &x_lines ? "X" : "Y";
            const size_t after = position(*lines, "D/Quillon: -" + letter + ":predic after:");
            const size_t filter = position(*lines, "D/Quillon: -" + letter + ":before:");
            const size_t output = position(*lines, "D/Quillon: -" + letter + ": output:");
            ASSERT_LT(after, lines->size());
            EXPECT_LT(after, output);
            if (filter < lines->size()) {
                EXPECT_LT(after, filter);
                EXPECT_LT(filter, output);
                const std::string predicted =
                    (*lines)[after].substr((*lines)[after].find("value:"));
                EXPECT_EQ((*lines)[filter].substr((*lines)[filter].find("value:")), predicted);
            }
        }
    }

    // Worked by hand for X:
    // - frame 4: the history moves 1 px/ms, the new sample 2 px/ms; the
    //   window speed 0.05 + 0.05 + 0.1 + 0.8 * 2 = 1.8 px/ms, a third of it
    //   in the first window: 0.6 px/ms * 30 ms = 18 px ahead of 250.
    // - frames 5 and 6 share that window: 18 px again. The new speeds 3 and
    //   4 px/ms raise the peak from 2.92 to 4 px/ms.
    // - frame 7: window speed 0.05*3 + 0.05*2 + 0.1*4 + 0.8*4 = 3.85, 2.05
    //   above the base of 1.8, averaged 1.8 + 2.05/3 = 2.483; smoothed with
    //   0.6 it is 1.918 px/ms, 57.55 px, cut to 48 px as the finger holds its
    //   peak speed (73 * 4 / (4 * 1.5) = 48.7); the displacement averages
    //   (18 + 48) / 2 = 33: 360 goes out as 393.
    // - frame 8: 3 px/ms after a 4 px/ms interval: the bound shrinks to
    //   73 * 3 / 6 = 36; (33 + 36) / 2 = 34.5 on 390 gives 424.
    // - frames 10 to 12: the bound reaches 12, then its floor of 7; the
    //   output, which would fall back below 440, is held there.
    const std::vector<int32_t> x_predicted = {200, 210, 220, 230, 268, 298, 338,
                                              393, 424, 439, 440, 440, 440};
    EXPECT_EQ(pt::predicted_values(log.lines(), 0), x_predicted);
    // Y moves at most 1 px a frame: passed on exactly as it moved.
    EXPECT_EQ(pt::predicted_values(log.lines(), 1), std::vector<int32_t>(ys, ys + frames));

    const std::vector<int32_t> bounds = {73, 73, 73, 73, 73, 73, 73, 48, 36, 24, 12, 7, 7};
    EXPECT_EQ(distance_bounds, bounds);
    const std::vector<float> peak_speeds = {2.92f, 2.92f, 2.92f, 2.92f, 2.92f, 3.0f, 4.0f,
                                            4.0f,  4.0f,  4.0f,  4.0f,  4.0f,  4.0f};
    EXPECT_EQ(peaks, peak_speeds);
    EXPECT_EQ(adj_max_d_flag[0], 1);
    EXPECT_EQ(adj_max_d_flag[1], 0);
    EXPECT_EQ(MAX_PREDICTED_DISTANCE[1], 73);
    EXPECT_EQ(pre_event_value[0], 440);
    EXPECT_EQ(pre_event_value[1], 503);
    EXPECT_TRUE(pt::has_trace(log.lines(),
                              "-X: MAX_PREDICTED_DISTANCE=48, time:42.020000, adj_max_d_flag:1"));
    EXPECT_TRUE(
        pt::has_trace(log.lines(),
                      "-X: time:42.020000, predic distance:48, predicted_displacement:33.000000, "
                      "pre_predicted_displacement:18.000000"));
    // Frame 5 reads its interval across the second: 42.000000 after 41.990000.
    EXPECT_TRUE(pt::has_trace(log.lines(),
                              "-X: predic ori time2[2]:41, time2[2]:990000, time1[2]:41, "
                              "time1[2]:980000"));
    EXPECT_TRUE(pt::has_trace(log.lines(),
                              "-X: predic ori time2[2]:42, time2[2]:0, time1[2]:41, "
                              "time1[2]:990000"));

    // Touch-up: the stroke's limits start afresh.
    qt::feed(qt::at_ms(frame_ms(frames), EV_KEY, BTN_TOUCH, 0));
    EXPECT_EQ(MAX_PREDICTED_DISTANCE[0], 73);
    EXPECT_EQ(max_speed_so_far[0], 2.92f);
    EXPECT_EQ(adj_max_d_flag[0], 0);
    EXPECT_EQ(aaaaa[0], 0.0f);
}

TEST(PredictionStroke, TheLevelSetsTheLatency) {
    qt::start_library(true);
    struct {
        int32_t level;
        int32_t ahead;  // 1/3 px/ms in the first window
    } const cases[] = {{1, 10}, {2, 7}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        setZephyrLevel(c.level);
        qt::log_capture log;
        qt::feed(qt::at_ms(0, EV_KEY, BTN_TOUCH, 1));
        for (int k = 0; k < 5; ++k) {
            qt::feed(qt::at_ms(10 * k, EV_ABS, qt::X, 100 + 10 * k));
        }
        qt::feed(qt::at_ms(50, EV_KEY, BTN_TOUCH, 0));
        EXPECT_EQ(pt::predicted_values(log.lines(), 0).back(), 140 + c.ahead);
    }
}
