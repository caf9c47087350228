// Load-time state and the moving-average step.
#include <gtest/gtest.h>

#include "support/library.h"

TEST(LoadState, PredictionLimitsComeFromTheInitialDensity) {
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(MAX_PREDICTED_DISTANCE[axis], 73);
        EXPECT_EQ(max_speed_so_far[axis], 2.92f);
        EXPECT_EQ(window_size[axis], 3);
        EXPECT_EQ(start[axis], 1);
    }
}

TEST(SmoothEma, FirstStepTakesTheStartingValueThenAverages) {
    exponential_moving_average ema = {0, 0.5, 123.0};
    // A record without a value takes `initial`, whatever the sample.
    EXPECT_EQ(smooth_EMA(99.0, &ema, 10.0), 10.0);
    EXPECT_EQ(ema.started, 1);
    EXPECT_EQ(smooth_EMA(20.0, &ema, -5.0), 15.0);
    EXPECT_EQ(ema.average, 15.0);
    EXPECT_EQ(ema.alpha, 0.5);
    // Clearing only `started` makes the next step ignore the stale average.
    ema.started = 0;
    EXPECT_EQ(smooth_EMA(7.0, &ema, 7.0), 7.0);
}

TEST(SmoothEma, RoundsEachProductBeforeTheSum) {
    // 0.3 * 9.391 + 3.812 * 0.7 with both products rounded to double gives
    // 5.4857; a fused multiply-add, whichever product it keeps exact, gives
    // the next double up.
    exponential_moving_average ema = {1, 0.7, 9.391};
    EXPECT_EQ(smooth_EMA(3.812, &ema, 0.0), 5.4857);
}
