// Run-time replacement of the filter's thresholds and weight rows, or their
// return to the restore copies, under filterara_lock.
#include <cmath>
#include <cstring>

#include "filter/filter_tables.h"
#include "log/log.h"
#include "log/messages.h"
#include "tuning/tuning_rules.h"

namespace {

// A row passes while its sum exceeds 1 by no more than this.
constexpr double ROW_SUM_TOLERANCE = 0.00001;

// The "WW" messages print one row of four weights and the "before"/"after"
// message three thresholds: their texts are read by the tuning tools.
static_assert(SPEED_CLASSES == 3 && WEIGHTS_PER_ROW == 4, "the messages print a 3 x 4 table");

void report_row(const char* format, int r, const float* w) {
    QERROR(format, r, static_cast<double>(w[0]), static_cast<double>(w[1]),
           static_cast<double>(w[2]), static_cast<double>(w[3]));
}

void report_tables(const char* when, int32_t phase, int32_t pointCount) {
    QERROR(MSG_PARA_TABLES, when, phase, pointCount, velocity[0], velocity[1], velocity[2]);
    for (int r = 0; r < SPEED_CLASSES; ++r) {
        report_row("WW[%d]: %f,%f,%f,%f", r, w_velocity[r]);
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
// rows one after the other, a row at a time. Both counts are within the
// tables.
void copy_tables(const int32_t* new_velocity, const float* new_w_velocity, uint32_t thresholds,
                 uint32_t weights) {
    for (uint32_t i = 0; i < thresholds; ++i) {
        velocity[i] = new_velocity[i];
    }
    for (uint32_t i = 0; i < weights; ++i) {
        w_velocity[i / WEIGHTS_PER_ROW][i % WEIGHTS_PER_ROW] = new_w_velocity[i];
    }
}

// Falls back to the restore copies at the first row whose sum exceeds 1.
void check_rows() {
    for (int r = 0; r < SPEED_CLASSES; ++r) {
        const float* w = w_velocity[r];
        // Summed from the first weight on, in single precision.
        float sum = w[0];
        for (int j = 1; j < WEIGHTS_PER_ROW; ++j) {
            sum = sum + w[j];
        }
        if (static_cast<double>(std::fabs(sum)) - 1.0 > ROW_SUM_TOLERANCE) {
            report_row("fault parameters WW[%d]:%f, %f, %f, %f", r, w);
            restore_defaults();
            return;
        }
    }
}

// Runs with filterara_lock held. Returns true once the tables are in place,
// false when the request was refused and nothing was written.
bool replace_tables(const int32_t* new_velocity, const float* new_w_velocity, int32_t phase,
                    int32_t pointCount) {
    report_tables("before", phase, pointCount);
    const bool velocity_given = new_velocity != nullptr;
    const bool weights_given = new_w_velocity != nullptr;
    const para_request request =
        classify_para_request(velocity_given, weights_given, phase, pointCount);
    if (request.kind == para_request_kind::refused_at_once) {
        refuse(phase, pointCount);
        return false;
    }
    // The sizes printed are those of the platform's int, float and pointer
    // (4 bytes each on the 32-bit target), whatever the host's are.
    QERROR(
        "filter info:sizeof(velocity):%u, sizeof(float):%u, sizeof(w_velocity):%u, phase:%u, "
        "(phase*pointCount):%u",
        4u, 4u, 4u, request.thresholds, request.weights);
    switch (request.kind) {
        case para_request_kind::restore: restore_defaults(); break;
        case para_request_kind::copy:
            copy_tables(new_velocity, new_w_velocity, request.thresholds, request.weights);
            break;
        default: refuse(phase, pointCount); return false;
    }
    check_rows();
    report_tables("after", phase, pointCount);
    // The change is published after the messages, still under the lock: an
    // event that picks up the new tables then finds the lock about to be
    // released instead of waiting while messages are written.
    return true;
}

}  // namespace

void setQuillonPara(const int32_t* new_velocity, const float* new_w_velocity, int32_t phase,
                    int32_t pointCount) {
    change_filter_tables(
        [=] { return replace_tables(new_velocity, new_w_velocity, phase, pointCount); });
}
