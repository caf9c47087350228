// A stroke of one axis for the filter's tests: the library started with the
// default device, a touch-down, and four samples that fill the history.
#ifndef QUILLON_TEST_FILTER_STROKE_H
#define QUILLON_TEST_FILTER_STROKE_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/library.h"

namespace ft {

using strings = std::vector<std::string>;

struct sample {
    int32_t ms;
    int32_t value;
};

// 100, 105, 110, 115 every 16 ms: the history right after filling.
constexpr sample steady_history[4] = {{0, 100}, {16, 105}, {32, 110}, {48, 115}};

inline void touch_down() {
    qt::feed(qt::event(0, 0, EV_KEY, BTN_TOUCH, 1));
}

// Fills the history of the axis of `code` with four samples; they pass
// unchanged.
inline void fill(uint16_t code, const sample (&history)[4]) {
    for (const sample& s : history) {
        qt::feed(qt::at_ms(s.ms, EV_ABS, code, s.value));
    }
}

// Ends any stroke (which clears the history), touches down and fills X.
inline void new_stroke(const sample (&history)[4]) {
    qt::feed(qt::event(0, 0, EV_KEY, BTN_TOUCH, 0));
    touch_down();
    fill(qt::X, history);
}

// Starts the library (tracing when asked) and begins a stroke on X.
inline void begin_stroke(const sample (&history)[4], bool trace = false) {
    qt::start_library(trace);
    new_stroke(history);
}

inline int32_t feed_x(sample s) {
    return qt::feed(qt::at_ms(s.ms, EV_ABS, qt::X, s.value));
}

// The debug lines that start with `prefix` (support/library.h).
using qt::traces_starting;

}  // namespace ft

#endif
