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
