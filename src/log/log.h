// Messages of the library, under the tag "Quillon". Errors are always
// written; debug traces only while log_enable is set, and nothing is
// formatted while it is not.
#ifndef QUILLON_LOG_H
#define QUILLON_LOG_H

#include <android/log.h>

#include "state/state.h"

#define QUILLON_LOG_TAG "Quillon"

inline bool trace_on() {
    return log_enable.load(std::memory_order_relaxed) != 0;
}

#define QERROR(...) __android_log_print(ANDROID_LOG_ERROR, QUILLON_LOG_TAG, __VA_ARGS__)

#define QTRACE(...)                                                          \
    do {                                                                     \
        if (trace_on()) {                                                    \
            __android_log_print(ANDROID_LOG_DEBUG, QUILLON_LOG_TAG, __VA_ARGS__); \
        }                                                                    \
    } while (0)

// The letter of an axis in per-axis traces.
inline char axis_letter(int axis) {
    return axis == 0 ? 'X' : 'Y';
}

#endif
