// The predicted displacement: rounding and bounding of the distance, its
// running average, the truncation of the output and the corrections against
// the previous output.
#include <gtest/gtest.h>

#include <climits>

#include "prediction/prediction_rig.h"

using pt::strings;

namespace {

// Predicts one X sample with the window's averaged speed forced to `speed`
// (the middle of a window with no change yields its base); a missing speed
// lets the sample run with a stopped window, which yields 0.
int32_t predict_with_speed(pt::rig& rig, int32_t ms, int32_t value, const float* speed) {
    if (speed != nullptr) {
        window_size[0] = 3;
        window[0] = 1;
        init_speed_window[0] = *speed;
        speed_diff[0] = 0.0f;
    } else {
        window_size[0] = 1;
    }
    return rig.x(ms, value);
}

int32_t predict_with_speed(pt::rig& rig, int32_t ms, int32_t value, float speed) {
    return predict_with_speed(rig, ms, value, &speed);
}

std::string distance_trace(int32_t ms, int32_t d, const char* e, const char* previous) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "-X: time:0.%06d, predic distance:%d, predicted_displacement:%s, "
                  "pre_predicted_displacement:%s",
                  ms * 1000, d, e, previous);
    return text;
}

}  // namespace

TEST(PredictionDisplacement, DistancesAreRoundedHalfToEvenAndBounded) {
    pt::start_with_density();
    pt::rig rig;
    struct {
        int32_t level;
        float speed;
        int32_t bound;
        int32_t d;
    } const cases[] = {
        {3, 0.25f, 73, 2},    // 2.5
        {3, 0.75f, 73, 8},    // 7.5
        {3, 1.25f, 73, 12},   // 12.5
        {3, -0.25f, 73, -2},  // -2.5
        {3, -0.75f, 73, -8},  // -7.5
        {2, 0.125f, 73, 2},   // 2.5 at 20 ms
        {1, 0.75f, 73, 22},   // 22.5 at 30 ms
        {3, 7.3f, 73, 73},    // 73.000002: at the bound
        {3, 7.4f, 73, 73},   {3, 8.0f, 73, 73}, {3, -8.0f, 73, -73},
        {3, 8.0f, 9, 9},     {3, -8.0f, 9, -9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.speed << " " << c.bound);
        setZephyrLevel(c.level);
        rig.new_stroke();
        const int32_t step = c.speed > 0 ? 5 : -5;
        rig.fill_x(0, 10, 100, step);
        MAX_PREDICTED_DISTANCE[0] = c.bound;
        setQuillonLogEnable(1);
        qt::log_capture log;
        const int32_t raw = 100 + 4 * step;
        EXPECT_EQ(predict_with_speed(rig, 40, raw, c.speed), raw + c.d);
        setQuillonLogEnable(0);
        char e[32];
        std::snprintf(e, sizeof e, "%f", static_cast<double>(c.d));
        EXPECT_TRUE(pt::has_trace(log.lines(), distance_trace(40, c.d, e, "0.000000")));
        EXPECT_EQ(pre_event_value[0], raw + c.d);
        EXPECT_EQ(aaaaa[0], static_cast<float>(c.d));
    }
}

TEST(PredictionDisplacement, TheOutputTruncatesTheAveragedDisplacementTowardZero) {
    pt::start_with_density();
    setZephyrLevel(1);
    pt::rig rig;
    qt::log_capture log;

    // Distances 2, 3, 3 average to 2.75: 100 goes out as 102.
    rig.new_stroke();
    rig.fill_x(0, 10, 70, 5);
    EXPECT_EQ(predict_with_speed(rig, 40, 90, 0.0625f), 92);
    EXPECT_EQ(predict_with_speed(rig, 50, 95, 0.125f), 97);
    setQuillonLogEnable(1);
    log.clear();
    EXPECT_EQ(predict_with_speed(rig, 60, 100, 0.09375f), 102);
    EXPECT_TRUE(pt::has_trace(log.lines(), distance_trace(60, 3, "2.750000", "2.500000")));
    EXPECT_EQ(aaaaa[0], 2.75f);
    setQuillonLogEnable(0);

    // Distances 0, -1 average to -0.5: 100 goes out as 99.
    rig.new_stroke();
    rig.fill_x(0, 10, 75, 5);
    EXPECT_EQ(predict_with_speed(rig, 40, 95, 0.0f), 95);
    setQuillonLogEnable(1);
    log.clear();
    EXPECT_EQ(predict_with_speed(rig, 50, 100, -0.046875f), 99);
    EXPECT_TRUE(pt::has_trace(log.lines(), distance_trace(50, -1, "-0.500000", "0.000000")));
    EXPECT_EQ(aaaaa[0], -0.5f);
}

TEST(PredictionDisplacement, TheOutputFollowsTheRawCoordinatesDirection) {
    pt::start_with_density();
    setZephyrLevel(1);
    pt::rig rig;
    const std::string held = "zephyr yuce fanzhuan jiaozheng, before  event->value = ";
    const std::string jitter = "zephyr yuce doudong jiaozheng, before  event->value = ";
    const float ahead = 0.5f;   // 15 px at 30 ms
    const float faster = 1.0f;  // smoothed 0.85: 26 px, averaged 20.5
    struct {
        const char* name;
        int32_t step;  // of the history and the first predicted sample
        int32_t first_speed_sign;
        int32_t raw;
        const float* speed;
        int32_t output;
        strings corrections;
    } const cases[] = {
        // The first predicted sample went out 15 px ahead, at 135 (or 165).
        {"up 2 px, the prediction falls back", 5, 1, 122, nullptr, 135, {held + "132"}},
        {"down 2 px, the prediction falls back", -5, -1, 178, nullptr, 165, {held + "168"}},
        {"up 1 px", 5, 1, 121, &faster, 136, {jitter + "141"}},
        {"still, pushed ahead", 5, 1, 120, &faster, 135, {held + "140", jitter + "135"}},
        {"still, at the previous output", 5, 1, 120, &ahead, 135, {jitter + "135"}},
        {"down 1 px, pushed ahead", 5, 1, 119, &faster, 134, {held + "139", jitter + "135"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.new_stroke();
        rig.fill_x(0, 10, 100 + (c.step < 0 ? 100 : 0), c.step);
        const int32_t first_raw = 100 + (c.step < 0 ? 100 : 0) + 4 * c.step;
        const int32_t first =
            predict_with_speed(rig, 40, first_raw, ahead * static_cast<float>(c.first_speed_sign));
        ASSERT_EQ(first, first_raw + 15 * c.first_speed_sign);
        setQuillonLogEnable(1);
        qt::log_capture log;
        EXPECT_EQ(predict_with_speed(rig, 50, c.raw, c.speed), c.output);
        setQuillonLogEnable(0);
        EXPECT_EQ(pt::traces(log.lines(), "zephyr yuce"), c.corrections);
        EXPECT_EQ(pre_event_value[0], c.output);
    }
}

TEST(PredictionDisplacement, CoordinatesAtTheEndOfTheRangeSaturateOrWrap) {
    pt::start_with_density();
    setZephyrLevel(1);
    pt::rig rig;
    rig.fill_x(0, 10, INT32_MAX - 40, 10);
    setQuillonLogEnable(1);
    qt::log_capture log;
    // 10 px ahead of INT32_MAX: the output stops at the end of the range.
    EXPECT_EQ(rig.x(40, INT32_MAX), INT32_MAX);
    EXPECT_TRUE(pt::has_trace(log.lines(), distance_trace(40, 10, "10.000000", "0.000000")));
    // The next 10 px step over the end reads as 10 px, as the 32-bit
    // registers see it, and goes out 10 px ahead.
    log.clear();
    EXPECT_EQ(rig.x(50, INT32_MIN + 9), INT32_MIN + 19);
    EXPECT_TRUE(pt::traces(log.lines(), "zephyr yuce").empty());
    // 1 px on: passed on as 1 px from the previous output. The history
    // interval over the end is 10 px too.
    log.clear();
    EXPECT_EQ(rig.x(60, INT32_MIN + 10), INT32_MIN + 20);
    EXPECT_TRUE(pt::has_trace(log.lines(), "-X: predic ori speed[2]:1.000000, t_t[2]:10.000000"));
}
