// The two alternatives the benchmarks compare against are only worth their
// figures if they compute what their algorithms say.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alternatives.h"
#include "strokes.h"

namespace quillon_bench {
namespace {

struct reference_row {
    double noisy;
    double filtered;
};

// timestamp,signal,noisy,filtered at 120 Hz.
std::vector<reference_row> read_reference(const char* path) {
    std::vector<reference_row> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string t, signal, noisy, filtered;
        if (std::getline(fields, t, ',') && std::getline(fields, signal, ',') &&
            std::getline(fields, noisy, ',') && std::getline(fields, filtered, ',')) {
            rows.push_back({std::stod(noisy), std::stod(filtered)});
        }
    }
    return rows;
}

TEST(OneEuro, MatchesTheAuthorsReferenceVector) {
    const std::vector<reference_row> rows = read_reference(QUILLON_ONEEURO_REFERENCE);
    if (rows.empty()) {
        GTEST_SKIP() << "needs the shared reference vector " << QUILLON_ONEEURO_REFERENCE
                     << " (QUILLON_SHARED_DATA)";
    }
    ASSERT_EQ(rows.size(), 1200u);
    // The vector's own parameters. Its time stamps are printed to six
    // digits, so the sample times are rebuilt from the 120 Hz rate.
    const one_euro_params params = {1.0, 0.1, 1.0, 120.0};
    one_euro_state s;
    one_euro_reset(&s, params);
    for (size_t i = 0; i < rows.size(); ++i) {
        const double got =
            one_euro_filter(&s, params, rows[i].noisy, static_cast<double>(i) / 120.0);
        // Inputs and outputs are printed to six digits (values up to about
        // 1): a few units of the sixth. A derivative taken against the raw
        // instead of the filtered value misses by far more.
        ASSERT_NEAR(got, rows[i].filtered, 1e-5) << "sample " << i;
    }
}

TEST(OneEuro, FasterMovementRaisesTheCutoff) {
    // The same 10-unit step, taken slowly and quickly: the quick one is
    // followed more closely, since the speed raises the cutoff.
    const one_euro_params params = {1.0, 0.5, 1.0, 100.0};
    double lag[2];
    for (int fast = 0; fast < 2; ++fast) {
        one_euro_state s;
        one_euro_reset(&s, params);
        const double step = fast ? 10.0 : 0.5;
        double x = 0.0;
        double out = 0.0;
        for (int i = 0; i <= 20; ++i) {
            out = one_euro_filter(&s, params, x, i * 0.01);
            x += step;
        }
        lag[fast] = (x - step - out) / step;
    }
    EXPECT_LT(lag[1], lag[0]);
}

TEST(KalmanCv, SettlesOnAStraightLineAndPredictsAhead) {
    // Exact positions on a line at 2.5 px/ms, every 8 ms: the predicted
    // value approaches the position 20 ms ahead.
    kalman_state s;
    kalman_reset(&s);
    double out = 0.0;
    double z = 0.0;
    for (int i = 0; i < 200; ++i) {
        z = 100.0 + 2.5 * 8.0 * i;
        out = kalman_predict(&s, kalman_usual, z, 8.0 * i);
    }
    EXPECT_NEAR(s.v, 2.5, 1e-6);
    EXPECT_NEAR(out, z + 2.5 * kalman_usual.latency_ms, 1e-4);
    EXPECT_GT(s.pxx, 0.0);
    EXPECT_GT(s.pvv, 0.0);
    EXPECT_GE(s.pxx * s.pvv, s.pxv * s.pxv);
}

TEST(KalmanCv, SmoothsTheNoiseOfARestingFinger) {
    // A finger at rest measured with noise of the size the filter is told
    // of: the filtered positions spread much less than the measurements.
    kalman_params still = kalman_usual;
    still.latency_ms = 0.0;
    still.measure_sigma = 2.3;
    kalman_state s;
    kalman_reset(&s);
    uint32_t seed = 12345u;
    double spread_in = 0.0;
    double spread_out = 0.0;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 29) - 3.5;  // -3.5 .. 3.5
        const double out = kalman_predict(&s, still, 500.0 + noise, 8.0 * i);
        if (i >= 50) {
            spread_in += noise * noise;
            spread_out += (out - 500.0) * (out - 500.0);
        }
    }
    EXPECT_LT(spread_out, 0.5 * spread_in);
}

TEST(EventAdapters, ResetAtTouchDownAndLeaveOtherEventsAlone) {
    using adapter = void (*)(input_event*);
    for (adapter call : {&one_euro_event, &kalman_event}) {
        // An earlier stroke leaves both axes' filters with a moving history.
        for (int32_t k = 0; k < 4; ++k) {
            input_event earlier_x{9, 8000 * k, EV_ABS, ABS_MT_POSITION_X, 100 + 20 * k};
            call(&earlier_x);
            input_event earlier_y{9, 8000 * k, EV_ABS, ABS_MT_POSITION_Y, 500 - 20 * k};
            call(&earlier_y);
        }
        input_event down{10, 0, EV_KEY, BTN_TOUCH, 1};
        call(&down);
        EXPECT_EQ(down.value, 1);
        input_event x{10, 0, EV_ABS, ABS_MT_POSITION_X, 300};
        call(&x);
        EXPECT_EQ(x.value, 300) << "the first sample after touch-down passes";
        input_event id{10, 8000, EV_ABS, ABS_MT_TRACKING_ID, 7};
        call(&id);
        EXPECT_EQ(id.value, 7);
        input_event syn{10, 8000, EV_SYN, SYN_REPORT, 0};
        call(&syn);
        EXPECT_EQ(syn.value, 0);
        input_event y{10, 8000, EV_ABS, ABS_MT_POSITION_Y, 900};
        call(&y);
        EXPECT_EQ(y.value, 900) << "Y has a filter of its own";
    }
}

}  // namespace
}  // namespace quillon_bench
