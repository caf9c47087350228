#include "log_lines.h"

#include <cstdio>
#include <string>

namespace workbench {
namespace {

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
    if (std::sscanf(copy.c_str() + 16, "type:%d, code:%d, value:%ld,", &type, &code, &parsed) !=
        3) {
        return false;
    }
    axis = found_axis;
    value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace workbench
