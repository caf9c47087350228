// The filter's tables as the event thread keeps its copy of them, and the
// tables the library is loaded with.
#ifndef QUILLON_FILTER_TABLES_RECORD_H
#define QUILLON_FILTER_TABLES_RECORD_H

#include <cstdint>

#include "filter/table_shape.h"

struct filter_tables {
    int32_t velocity[SPEED_CLASSES];
    float w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW];
    // The same weights widened to double, as the rate mode multiplies them.
    double w_velocity_wide[SPEED_CLASSES][WEIGHTS_PER_ROW];
};

// The load-time tables: the active tables, their restore copies and the
// event thread's copy all start from them.
// clang-format off
#define LOAD_TIME_VELOCITY {10, 30, 40}
#define LOAD_TIME_W_VELOCITY                                                          \
    {                                                                                 \
        {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.1f, 0.2f, 0.6f}, {0.0f, 0.1f, 0.2f, 0.7f}, \
    }
// clang-format on

constexpr filter_tables load_time_tables() {
    filter_tables t{LOAD_TIME_VELOCITY, LOAD_TIME_W_VELOCITY, {}};
    for (int row = 0; row < SPEED_CLASSES; ++row) {
        for (int j = 0; j < WEIGHTS_PER_ROW; ++j) {
            t.w_velocity_wide[row][j] = static_cast<double>(t.w_velocity[row][j]);
        }
    }
    return t;
}

#endif
