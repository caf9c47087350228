// Run-time replacement of the filter's thresholds and weight rows, or their
// return to the restore copies, under filterara_lock.
#include <cmath>
#include <cstring>

#include "log/log.h"
#include "state/filter_tables.h"
#include "state/state.h"

namespace {

enum { THRESHOLDS = 3, ROWS = 3, ROW_WEIGHTS = 4 };
constexpr int32_t MOST_THRESHOLDS = THRESHOLDS;
constexpr int32_t MOST_ROW_WEIGHTS = ROW_WEIGHTS;
// A row passes while its sum exceeds 1 by no more than this.
constexpr double ROW_SUM_TOLERANCE = 0.00001;

void report_tables(const char* when, int32_t phase, int32_t pointCount) {
    QERROR("%s phase:%d, pointCount:%d, velocity:%d, %d, %d", when, phase, pointCount, velocity[0],
           velocity[1], velocity[2]);
    for (int r = 0; r < ROWS; ++r) {
        QERROR("WW[%d]: %f,%f,%f,%f", r, static_cast<double>(w_velocity[r][0]),
               static_cast<double>(w_velocity[r][1]), static_cast<double>(w_velocity[r][2]),
               static_cast<double>(w_velocity[r][3]));
    }
}

void refuse(int32_t phase, int32_t pointCount) {
    QERROR("filter not support:phase:%d, pointcount:%d", phase, pointCount);
}

void restore_defaults() {
    std::memcpy(velocity, default_velocity, sizeof velocity);
    std::memcpy(w_velocity, default_w_velocity, sizeof w_velocity);
}

// The first `thresholds` thresholds, then `weights` weights laid over the
// rows one after the other, four to a row. Both counts are within the
// tables.
void copy_tables(const int32_t* new_velocity, const float* new_w_velocity, uint32_t thresholds,
                 uint32_t weights) {
    for (uint32_t i = 0; i < thresholds; ++i) {
        velocity[i] = new_velocity[i];
    }
    for (uint32_t i = 0; i < weights; ++i) {
        w_velocity[i / ROW_WEIGHTS][i % ROW_WEIGHTS] = new_w_velocity[i];
    }
}

// Falls back to the restore copies at the first row whose sum exceeds 1.
void check_rows() {
    for (int r = 0; r < ROWS; ++r) {
        const float* w = w_velocity[r];
        const float sum = ((w[0] + w[1]) + w[2]) + w[3];
        if (static_cast<double>(std::fabs(sum)) - 1.0 > ROW_SUM_TOLERANCE) {
            QERROR("fault parameters WW[%d]:%f, %f, %f, %f", r, static_cast<double>(w[0]),
                   static_cast<double>(w[1]), static_cast<double>(w[2]),
                   static_cast<double>(w[3]));
            restore_defaults();
            return;
        }
    }
}

// Runs with filterara_lock held. Returns once the request is refused or
// the tables are in place.
void replace_tables(const int32_t* new_velocity, const float* new_w_velocity, int32_t phase,
                    int32_t pointCount) {
    report_tables("before", phase, pointCount);
    if (phase > MOST_THRESHOLDS || pointCount > MOST_ROW_WEIGHTS) {
        refuse(phase, pointCount);
        return;
    }
    const uint32_t thresholds = static_cast<uint32_t>(phase);
    const uint32_t weights = thresholds * static_cast<uint32_t>(pointCount);
    // The sizes printed are those of the platform's int, float and pointer.
    QERROR("filter info:sizeof(velocity):%u, sizeof(float):%u, sizeof(w_velocity):%u, phase:%u, "
           "(phase*pointCount):%u",
           4u, 4u, 4u, thresholds, weights);
    if (new_velocity != nullptr && new_w_velocity != nullptr && (thresholds == 0 || weights == 0)) {
        refuse(phase, pointCount);
        return;
    }

    const bool restore = phase == -1 && pointCount == -1;
    if (restore) {
        restore_defaults();
    } else {
        // Negative sizes, or a missing table that would have to be read, are
        // refused like an empty request: nothing is read or written.
        const bool negative = phase < 0 || pointCount < 0;
        const bool missing = (new_velocity == nullptr && thresholds != 0) ||
                             (new_w_velocity == nullptr && weights != 0);
        if (negative || missing) {
            refuse(phase, pointCount);
            return;
        }
        copy_tables(new_velocity, new_w_velocity, thresholds, weights);
    }
    check_rows();
    report_tables("after", phase, pointCount);
    // Published last: an event that picks up the new tables then finds the
    // lock about to be released instead of waiting while messages are written.
    filter_tables_published();
}

}  // namespace

void setQuillonPara(const int32_t* new_velocity, const float* new_w_velocity, int32_t phase,
                    int32_t pointCount) {
    pthread_mutex_lock(&filterara_lock);
    replace_tables(new_velocity, new_w_velocity, phase, pointCount);
    pthread_mutex_unlock(&filterara_lock);
}
