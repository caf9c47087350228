// The speed window: three samples share one speed, the base moves on at the
// third, changes between windows are tamed, and a window that is too fast
// ends the window for the stroke.
#include <gtest/gtest.h>

#include <cstdlib>

#include "prediction/prediction_rig.h"

using pt::strings;

namespace {

std::vector<std::string> averaged_speeds(const strings& lines) {
    std::vector<std::string> found;
    for (const std::string& text : pt::traces(lines, "[touchwindow] ")) {
        const size_t at = text.find("averaged_speed=");
        if (at != std::string::npos) {
            found.push_back(text.substr(at + 15));
        }
    }
    return found;
}

}  // namespace

TEST(PredictionWindow, ThreeSamplesShareASpeedAndTheFirstWindowGivesAThird) {
    pt::rig rig;
    rig.fill_x(0, 10, 100, 10);
    setQuillonLogEnable(1);
    qt::log_capture log;
    std::vector<int32_t> outputs;
    for (int k = 4; k < 11; ++k) {
        outputs.push_back(rig.x(10 * k, 100 + 10 * k));
        if (k == 4) {
            // 1 px/ms against a base of 0.
            EXPECT_EQ(start[0], 0);
            EXPECT_EQ(now_window_rspeed[0], 1.0f);
            EXPECT_EQ(pre_window_rspeed[0], 1.0f);
            EXPECT_EQ(speed_diff[0], 1.0f);
            EXPECT_EQ(init_speed_window[0], 0.0f);
        }
        if (k == 6) {
            EXPECT_EQ(init_speed_window[0], 1.0f);
        }
        EXPECT_EQ(window[0], (k - 3) % 3);
    }
    const std::vector<std::string> expected = {"0.333333", "0.333333", "0.333333", "1.000000",
                                               "1.000000", "1.000000", "1.100000"};
    EXPECT_EQ(averaged_speeds(log.lines()), expected);
    EXPECT_TRUE(pt::has_trace(log.lines(),
                              "[touchwindow] 2 speed_diff=1.000000, new init_speed=1.000000, "
                              "averaged_speed=0.333333"));
    // Second window: no change against the first; within M_BOUND.
    EXPECT_TRUE(
        pt::has_trace(log.lines(),
                      "[touchwindow] 0 pspeed_diff=1.000000 speed_diff=0.000000 in M_BOUND "
                      "m_diff=-1.000000 speed[0:2]=1.000000 1.000000 1.000000, now window real "
                      "speed=1.000000, init_speed_window=1.000000"));
    // Third window: the previous change was 0, so the change is smoothed
    // from the first window's 1.0.
    EXPECT_TRUE(
        pt::has_trace(log.lines(),
                      "[touchwindow] 0 speed_diff=0.300000, pspeed_diff=0.000000 approching zero "
                      "p speed[0:2]=1.000000 1.000000 1.000000, now window real speed=1.000000, "
                      "init_speed_window=1.000000"));
    // 30 ms ahead of the smoothed speed: 10 px three times, then growing.
    const std::vector<int32_t> moved = {150, 160, 170, 187, 202, 215, 228};
    EXPECT_EQ(outputs, moved);
}

TEST(PredictionWindow, ChangesBeyondMBoundAreCutAndSmoothed) {
    pt::start_with_density();
    pt::rig rig;
    // 1/128 px/ms as the previous window's change; a still finger makes the
    // change of the next window minus the base.
    const float previous = 0.0078125f;
    struct {
        float base;
        float m_diff;
        float speed_diff;
        bool cut;
    } const cases[] = {
        {-7.8203125f, 1000.0f, 7.8203125f, false},
        {-7.828125f, 1001.0f, 5.47421884f, true},  // 0.7 * 1001 / 128, smoothed from 0
        {7.8046875f, -1000.0f, -7.8046875f, false},
        {7.8125f, -1001.0f, -5.46328115f, true},  // 0.7 * -999 / 128
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_diff);
        rig.new_stroke();
        rig.fill_x(0, 10, 100, 0);
        // One whole window of a still finger starts the smoothing at 0.
        for (int k = 4; k < 7; ++k) {
            rig.x(10 * k, 100);
        }
        init_speed_window[0] = c.base;
        speed_diff[0] = previous;
        setQuillonLogEnable(1);
        qt::log_capture log;
        rig.x(70, 100);
        setQuillonLogEnable(0);
        EXPECT_EQ(pspeed_diff[0], previous);
        EXPECT_EQ(speed_diff[0], c.speed_diff);
        char m_text[32];
        std::snprintf(m_text, sizeof m_text, "m_diff=%f ", static_cast<double>(c.m_diff));
        const strings tested = pt::traces(log.lines(), "[touchwindow] 0 pspeed_diff=");
        ASSERT_EQ(tested.size(), 1u);
        EXPECT_NE(tested[0].find(m_text), std::string::npos) << tested[0];
        EXPECT_EQ(pt::traces(log.lines(), "[touchwindow] 0 speed_diff out of M_BOUND").size(),
                  c.cut ? 1u : 0u);
    }
}

TEST(PredictionWindow, AFastWindowEndsTheWindowForTheStroke) {
    // 1000 px/cm: speeds up to 50 px/ms pass the limit.
    pt::start_with_density(1000);
    pt::rig rig;
    struct {
        int32_t step;  // px per ms; the window speed equals it
        int32_t size;
        int32_t counted;
        const char* later_speed;  // smoothed speed of the next sample
    } const cases[] = {
        {25, 3, 1, nullptr},
        {26, 2, 0, "2.600000"},
        {30, 2, 0, "3.000000"},
        {31, 1, 0, "3.100000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        rig.new_stroke();
        rig.fill_x(0, 1, 100, c.step);
        for (int k = 4; k < 7; ++k) {
            rig.x(k, 100 + k * c.step);
            if (k < 6) {
                EXPECT_EQ(window_size[0], 3);
            }
        }
        EXPECT_EQ(now_window_rspeed[0], static_cast<float>(c.step));
        EXPECT_EQ(window_size[0], c.size);
        EXPECT_EQ(window_counter[0], c.counted);
        if (c.later_speed == nullptr) {
            continue;
        }
        // From now on the window yields 0 and stays as it is.
        const float base = init_speed_window[0];
        const float change = speed_diff[0];
        setQuillonLogEnable(1);
        qt::log_capture log;
        rig.x(7, 100 + 7 * c.step);
        setQuillonLogEnable(0);
        EXPECT_TRUE(pt::traces(log.lines(), "-X: window_size=").empty());
        EXPECT_TRUE(pt::traces(log.lines(), "[touchwindow]").empty());
        EXPECT_EQ(
            pt::traces(log.lines(), std::string("X:case 3: averaged_speed:") + c.later_speed + ",")
                .size(),
            1u);
        EXPECT_EQ(window[0], 0);
        EXPECT_EQ(init_speed_window[0], base);
        EXPECT_EQ(speed_diff[0], change);
    }
}

TEST(PredictionWindow, CalmWindowsAreCountedUpToTheLimitWithoutEffect) {
    pt::rig rig;
    rig.fill_x(0, 10, 100, 10);
    const int32_t counted[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1};
    int32_t value = 130;
    int32_t ms = 30;
    for (int32_t expected : counted) {
        for (int k = 0; k < 3; ++k) {
            ms += 10;
            value += 10;
            rig.x(ms, value);
        }
        EXPECT_EQ(window_counter[0], expected);
        EXPECT_EQ(window_size[0], 3);
    }
}
