/*
 * Recognises the library's log messages by their literal text and takes the numbers out of them.
 * The parsers that read numbers check a literal prefix first, copy the view into a std::string
 * because sscanf needs a terminating null, and write the caller's outputs only once the
 * conversions they need have succeeded. A line that is turned down therefore leaves those outputs
 * as they were. The parsers share no state and can be called in any order.
 */
#include "log_lines.h"

#include <cstdio>
#include <string>

namespace workbench {
namespace {

// substr cuts the count to what the text holds, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool parse_zephyr_level_message(std::string_view text, double& latency_ms, bool& enabled) {
    constexpr std::string_view prefix = "setZephyrLevel latency_custom: ";
    if (!starts_with(text, prefix)) {
        return false;
    }
    const std::string copy(text);
    double latency = 0;
    int enable = 0;
    int level = 0;
    int used = 0;
    if (std::sscanf(copy.c_str(),
                    "setZephyrLevel latency_custom: %lf, zephyr_enable:%d, level:%d%n", &latency,
                    &enable, &level, &used) != 3 ||
        used == 0) {
        return false;
    }
    latency_ms = latency;
    enabled = enable != 0;
    return true;
}

lifecycle_message parse_lifecycle_message(std::string_view text, lifecycle_fields& fields) {
    if (text == " Down") {
        return lifecycle_message::touch_down;
    }
    if (text == " Up") {
        return lifecycle_message::touch_up;
    }
    if (text == " multi-touch disable filter") {
        return lifecycle_message::further_contact;
    }
    // The whole text must match, down to the two spaces after "not".
    if (text == " not  touch filter") {
        return lifecycle_message::passing_through;
    }
    if (text == "disable" || starts_with(text, "Couldn't open '") ||
        starts_with(text, "ioctl error '")) {
        return lifecycle_message::startup_error;
    }
    if (starts_with(text, "-X: output:") || starts_with(text, "-Y: output:")) {
        return lifecycle_message::output_trace;
    }
    const std::string copy(text);
    if (starts_with(text, ":type:")) {
        int type = 0;
        int code = 0;
        if (std::sscanf(copy.c_str(), ":type:%d, code:%d,", &type, &code) != 2) {
            return lifecycle_message::other;
        }
        fields.type = type;
        fields.code = code;
        return lifecycle_message::event_header;
    }
    if (starts_with(text, ":init success version:")) {
        // The version text has no fixed length, so the scan starts at the latency label, wherever
        // that is found.
        const size_t at = copy.find(", latency_custom: ");
        double latency = 0;
        int enable = 0;
        if (at == std::string::npos ||
            std::sscanf(copy.c_str() + at, ", latency_custom: %lf, zephyr_enable:%d", &latency,
                        &enable) != 2) {
            return lifecycle_message::other;
        }
        fields.latency_ms = latency;
        fields.enabled = enable != 0;
        return lifecycle_message::init_success;
    }
    return lifecycle_message::other;
}

bool parse_prediction_trace(std::string_view text, int& axis, int32_t& value) {
    int found_axis = 0;
    if (starts_with(text, "-X:predic after:")) {
        found_axis = 0;
    } else if (starts_with(text, "-Y:predic after:")) {
        found_axis = 1;
    } else {
        return false;
    }
    const std::string copy(text);
    int type = 0;
    int code = 0;
    long parsed = 0;
    // Both prefixes are 16 characters long, so one offset serves either axis: "-Y:predic
    // after:type:3, code:54, value:412," gives axis 1 and value 412.
    if (std::sscanf(copy.c_str() + 16, "type:%d, code:%d, value:%ld,", &type, &code, &parsed) !=
        3) {
        return false;
    }
    axis = found_axis;
    value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace workbench
