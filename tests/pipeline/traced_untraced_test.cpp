// The untraced path of the event (its own copy of the prediction, with the
// interval speeds carried over and the density's limits kept in compared
// form) against the traced one, which measures everything from the
// history: the X samples of a stroke go through with tracing on, the same
// samples on Y with tracing off, and both axes must come out alike, event
// for event. The axes keep separate state, so any difference is the path's.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "quillon_host/touch_driver.h"
#include "support/library.h"

namespace {

struct sample {
    int32_t sec;
    int32_t usec;
    int32_t value;
};

using stream = std::vector<sample>;

// Samples `step_us` apart from `value`, moving `step_px` more each sample
// (a finger speeding up), over `n` samples.
stream accelerating(int n, int32_t step_us, int32_t value, int32_t step_px, int32_t growth_px) {
    stream s;
    int64_t t = 5000000;
    int32_t step = step_px;
    for (int k = 0; k < n; ++k) {
        s.push_back({static_cast<int32_t>(t / 1000000), static_cast<int32_t>(t % 1000000), value});
        t += step_us;
        value += step;
        step += growth_px;
    }
    return s;
}

// Irregular time stamps: repeated, going back, jumping by seconds, with
// values at rest, by 1 px and by large steps.
stream irregular() {
    return {{10, 0, 500},       {10, 8000, 503},   {10, 8000, 503},    {10, 8000, 509},
            {10, 4000, 515},    {10, 16000, 515},  {10, 24000, 516},   {12, 24000, 900},
            {12, 24000, 900},   {11, 999000, 880}, {12, 32000, 2000},  {12, 40000, 1999},
            {12, 48000, 2001},  {12, 48000, 2001}, {12, 56000, 40000}, {12, 64000, 40001},
            {12, 72000, 39000}, {13, 0, 39000},    {13, 8000, 39010},  {13, 16000, 38000}};
}

// Values at the ends of the 32-bit range, wrapping between samples.
stream wrapping() {
    stream s;
    const int32_t values[] = {
        INT32_MAX - 10, INT32_MAX - 2, INT32_MIN + 3, INT32_MIN + 40, INT32_MAX, INT32_MIN, 0,
        INT32_MAX - 1,  INT32_MIN + 1, INT32_MAX,     INT32_MAX,      INT32_MIN};
    int32_t usec = 0;
    for (int32_t v : values) {
        s.push_back({20, usec, v});
        usec += 8000;
    }
    return s;
}

// Starts the library with `density` at prediction level `level`, touches
// down, and feeds every sample on X with tracing on and on Y with tracing
// off, each frame ending with SYN_REPORT. Returns the X and Y values as they
// left the library. `between`, when given, is called with each sample's
// index before the sample.
void run_stroke(int32_t density, int32_t level, const stream& samples, std::vector<int32_t>* x,
                std::vector<int32_t>* y, void (*between)(size_t) = nullptr) {
    int32_t fields[quillon_host::TOUCH_RECORD_FIELDS];
    for (int i = 0; i < quillon_host::TOUCH_RECORD_FIELDS; ++i) {
        fields[i] = quillon_host::default_touch_record[i];
    }
    fields[1] = density;
    qt::use_device(fields);
    qt::log_capture log;
    qt::feed(qt::event(0, 0, EV_SYN, SYN_REPORT, 0));
    setZephyrLevel(level);
    const sample& first = samples.front();
    qt::feed(qt::event(first.sec, first.usec, EV_ABS, ABS_MT_TRACKING_ID, 7));
    qt::feed(qt::event(first.sec, first.usec, EV_KEY, BTN_TOUCH, 1));
    for (size_t k = 0; k < samples.size(); ++k) {
        const sample& s = samples[k];
        if (between != nullptr) {
            between(k);
        }
        setQuillonLogEnable(1);
        x->push_back(qt::feed(qt::event(s.sec, s.usec, EV_ABS, qt::X, s.value)));
        setQuillonLogEnable(0);
        y->push_back(qt::feed(qt::event(s.sec, s.usec, EV_ABS, qt::Y, s.value)));
        qt::feed(qt::event(s.sec, s.usec, EV_SYN, SYN_REPORT, 0));
    }
}

struct stroke_case {
    const char* name;
    int32_t density;
    int32_t level;
    stream samples;
};

class TracedUntraced : public ::testing::TestWithParam<stroke_case> {};

TEST_P(TracedUntraced, BothAxesComeOutAlike) {
    const stroke_case& c = GetParam();
    std::vector<int32_t> x;
    std::vector<int32_t> y;
    run_stroke(c.density, c.level, c.samples, &x, &y);
    ASSERT_EQ(x.size(), y.size());
    for (size_t k = 0; k < x.size(); ++k) {
        EXPECT_EQ(x[k], y[k]) << "sample " << k;
    }
}

// A slow drag, a fling past the 50 cm/s limit (which both the interval
// speeds and the new speed meet), irregular time stamps and wrapping
// values, with densities that make the limits 0, tiny, negative and huge.
INSTANTIATE_TEST_SUITE_P(
    Strokes, TracedUntraced,
    ::testing::Values(stroke_case{"drag", 146, 2, accelerating(40, 8000, 300, 1, 0)},
                      stroke_case{"fling", 146, 3, accelerating(40, 8000, 300, 2, 3)},
                      stroke_case{"fling_30ms", 146, 1, accelerating(40, 7900, 100, 40, 9)},
                      stroke_case{"irregular", 146, 2, irregular()},
                      stroke_case{"wrapping", 146, 2, wrapping()},
                      stroke_case{"density_0", 0, 2, accelerating(30, 8000, 300, 2, 1)},
                      stroke_case{"density_1", 1, 3, accelerating(30, 8000, 300, 0, 1)},
                      stroke_case{"density_negative", -146, 2, irregular()},
                      stroke_case{"density_huge", 2000000, 2, accelerating(30, 8000, 9, 500, 900)},
                      stroke_case{"density_huge_wrapping", INT32_MAX, 3, wrapping()}),
    [](const ::testing::TestParamInfo<stroke_case>& info) { return std::string(info.param.name); });

// The exported variables are the live state whichever copy of them the
// program's linking made live: written by the program in the middle of a
// stroke, once the untraced path carries its speeds from sample to sample,
// they act on both axes alike, and they do act.
TEST(TracedUntraced, ExportedVariablesWrittenMidStrokeActAlike) {
    const stream samples = accelerating(40, 8000, 300, 2, 1);
    std::vector<int32_t> x;
    std::vector<int32_t> y;
    run_stroke(146, 2, samples, &x, &y, [](size_t k) {
        if (k == 15) {
            for (int axis = 0; axis < 2; ++axis) {
                MAX_PREDICTED_DISTANCE[axis] = 2;
                adj_max_d_flag[axis] = 0;
                max_speed_so_far[axis] = 1000.0f;
            }
            window_weight[3] = 2.0f;
        }
        if (k == 25) {
            for (int axis = 0; axis < 2; ++axis) {
                window_size[axis] = 1;
            }
        }
    });
    // Put back for the unwritten run (each test runs in a fresh process).
    window_weight[3] = 0.8f;
    std::vector<int32_t> x_unwritten;
    std::vector<int32_t> y_unwritten;
    run_stroke(146, 2, samples, &x_unwritten, &y_unwritten);
    ASSERT_EQ(x.size(), y.size());
    for (size_t k = 0; k < x.size(); ++k) {
        EXPECT_EQ(x[k], y[k]) << "sample " << k;
    }
    EXPECT_NE(x, x_unwritten);
}

}  // namespace
