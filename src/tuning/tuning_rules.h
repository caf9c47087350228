// The rules of the exported tuning calls that a caller has to mirror to
// predict their effect: which requests setQuillonPara takes, how many values
// it reads from each of its lists, and the low-byte rule of
// setQuillonLogEnable. The library and the replay tool both use these, so
// the tool cannot drift from the library.
#ifndef QUILLON_TUNING_RULES_H
#define QUILLON_TUNING_RULES_H

#include <cstdint>

#include "filter/table_shape.h"

// setQuillonPara's limits are part of its callers' contract: a copy request
// gives at most one threshold per speed class and one weight per interval
// (phase 0 to 3, pointCount 0 to 4 today). They follow the table shape.
constexpr int32_t PARA_MOST_PHASE = SPEED_CLASSES;
constexpr int32_t PARA_MOST_POINT_COUNT = WEIGHTS_PER_ROW;

enum class para_request_kind {
    refused_at_once,  // beyond the limits: refused before the "filter info" message
    refused,          // empty, negative or missing a list: refused after it
    restore,          // phase and pointCount both -1: the restore copies go back
    copy,             // thresholds and weights are read from the lists
};

struct para_request {
    para_request_kind kind;
    uint32_t thresholds;  // phase, as the "filter info" message prints it
    uint32_t weights;     // phase x pointCount, 32-bit, as printed
};

// What setQuillonPara does with a request. A copy request reads `thresholds`
// values from new_velocity and `weights` values from new_w_velocity; no
// other request reads either list.
inline para_request classify_para_request(bool velocity_given, bool weights_given, int32_t phase,
                                          int32_t pointCount) {
    const uint32_t thresholds = static_cast<uint32_t>(phase);
    const uint32_t weights = thresholds * static_cast<uint32_t>(pointCount);
    if (phase > PARA_MOST_PHASE || pointCount > PARA_MOST_POINT_COUNT) {
        return {para_request_kind::refused_at_once, thresholds, weights};
    }
    if (velocity_given && weights_given && (thresholds == 0 || weights == 0)) {
        return {para_request_kind::refused, thresholds, weights};
    }
    if (phase == -1 && pointCount == -1) {
        return {para_request_kind::restore, thresholds, weights};
    }
    // Negative sizes, or a missing list that would have to be read, are
    // refused like an empty request: nothing is read or written.
    const bool negative = phase < 0 || pointCount < 0;
    const bool missing = (!velocity_given && thresholds != 0) || (!weights_given && weights != 0);
    if (negative || missing) {
        return {para_request_kind::refused, thresholds, weights};
    }
    return {para_request_kind::copy, thresholds, weights};
}

// setQuillonLogEnable keeps the low 8 bits of its argument; traces are on
// while that byte is not 0 (256 switches them off).
inline uint8_t trace_switch_byte(int32_t enable) {
    return static_cast<uint8_t>(static_cast<uint32_t>(enable) & 0xFFu);
}

#endif
