// Helpers for the prediction's tests: a rig that calls the prediction
// directly with counters of its own, and searches of the traces it writes.
#ifndef QUILLON_TEST_PREDICTION_RIG_H
#define QUILLON_TEST_PREDICTION_RIG_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/library.h"

namespace pt {

using strings = std::vector<std::string>;

// Calls touch_pointer_prediction itself, as the entry would, with its own
// two counters starting at 0 (a fresh touch-down). Without a start-up the
// library works with its load-time density of 146 px/cm.
struct rig {
    int counts[2] = {0, 0};

    int32_t run(input_event e) {
        touch_pointer_prediction(&e, &counts[0], &counts[1]);
        return e.value;
    }
    int32_t x(int32_t ms, int32_t value) { return run(qt::at_ms(ms, EV_ABS, qt::X, value)); }
    int32_t y(int32_t ms, int32_t value) { return run(qt::at_ms(ms, EV_ABS, qt::Y, value)); }

    // Ends any stroke through the entry, which clears the histories and the
    // per-stroke state, and counts afresh. Needs the start-up to have run.
    void new_stroke() {
        qt::feed(qt::event(0, 0, EV_KEY, BTN_TOUCH, 0));
        counts[0] = 0;
        counts[1] = 0;
    }

    // Fills the X history with four samples `step_ms` apart, the first at
    // `first_ms`, starting at `first_value` and moving by `step_px`.
    void fill_x(int32_t first_ms, int32_t step_ms, int32_t first_value, int32_t step_px) {
        for (int k = 0; k < 4; ++k) {
            x(first_ms + k * step_ms, first_value + k * step_px);
        }
    }
};

// Runs the start-up with the default device record but the given density,
// so that the speed limits follow it.
void start_with_density(int32_t density = 146);

// The texts (without "D/Quillon: ") of the debug lines that begin with
// `prefix`, in the order written.
strings traces(const strings& lines, const std::string& prefix);
bool has_trace(const strings& lines, const std::string& text);

// The values of the "-X:predic after" (axis 0) or "-Y:predic after" traces.
std::vector<int32_t> predicted_values(const strings& lines, int axis);

}  // namespace pt

#endif
