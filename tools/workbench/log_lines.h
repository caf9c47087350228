// The library's messages that tell the workbench what the replay alone
// cannot see: the prediction level it switched to, and the prediction's
// output for an event (a debug trace, written while tracing is on).
#ifndef QUILLON_WORKBENCH_LOG_LINES_H
#define QUILLON_WORKBENCH_LOG_LINES_H

#include <cstdint>
#include <string_view>

namespace workbench {

// The library's messages about the touch lifecycle and its start-up, which
// tell whether it follows the finger.
enum class lifecycle_message {
    other,
    touch_down,       // " Down"
    touch_up,         // " Up": BTN_TOUCH 0, or a key event with code 57
    further_contact,  // " multi-touch disable filter"
    event_header,     // ":type:%d, code:%d, value:%d, time:..." before the two above
    passing_through,  // " not  touch filter": the start-up failed, the event passes
    startup_error,    // why the start-up failed: no device, no answer, or disabled
    init_success,     // ":init success version:..., latency_custom: %f, zephyr_enable:%d"
    output_trace,     // "-X: output:..." or "-Y: output:...", written for every X and Y
};

struct lifecycle_fields {
    int type = 0;  // event_header
    int code = 0;
    double latency_ms = 0;  // init_success
    bool enabled = false;
};

lifecycle_message parse_lifecycle_message(std::string_view text, lifecycle_fields& fields);

// "setZephyrLevel latency_custom: 20.000000, zephyr_enable:1, level:2"
bool parse_zephyr_level_message(std::string_view text, double& latency_ms, bool& enabled);

// "-X:predic after:type:3, code:53, value:412, time:52032.679779": axis 0
// for X, 1 for Y, and the value the prediction left in the event.
bool parse_prediction_trace(std::string_view text, int& axis, int32_t& value);

}  // namespace workbench

#endif
